#!/usr/bin/env python3
"""The demo's stand-in for the public services, on the loopback address.

It answers as the services do for the demo build (config/demo.conf with
config/endpoints.loopback): the cloud document in Tencent Docs' and Shimo's
forms, the IP-lookup page, the background picture, the background music, and
the web interface of the share provider that the document names, which leads
to the demo package.

    demo_server.py PORT FILES_FOLDER [PACKAGE_BYTES_PER_SECOND]
                   [--provider NAME] [--tls-port PORT]

The package goes out at a bounded rate (8 MB/s unless given; 0: unbounded),
shared by all the engine's connections, so its progress can be watched.

--provider picks the provider name the document gives (直连 unless given) and
the share address that goes with it; every one of the program's nine names
works. "飞书" and "一二三" hand out https download addresses: those are served
on the TLS port (PORT + 1 unless given) with FILES_FOLDER/tls-cert.pem and
tls-key.pem, the certificate the demo build's engine trusts.
"""
import argparse
import base64
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

PROVIDER_NAMES = ["超星云", "云解析", "直连", "飞书", "ec网盘", "pixeldrain", "亿方云", "一二三", "钛盘"]

arguments = argparse.ArgumentParser(description="The demo build's local services.")
arguments.add_argument("port", type=int)
arguments.add_argument("files")
arguments.add_argument("rate", type=int, nargs="?", default=8_000_000)
arguments.add_argument("--provider", default="直连", choices=PROVIDER_NAMES)
arguments.add_argument("--tls-port", type=int)
options = arguments.parse_args()

PORT = options.port
TLS_PORT = options.tls_port or PORT + 1
FILES = options.files
PACKAGE_RATE = options.rate
PROVIDER = options.provider
BASE = f"http://127.0.0.1:{PORT}"
TLS_HOST = f"127.0.0.1:{TLS_PORT}"
CHUNK = 64 * 1024
PACKAGE = os.path.join(FILES, "client.7z")


class Pace:
    """One budget of bytes a second for every connection together."""

    def __init__(self, rate):
        self.rate = rate
        self.lock = threading.Lock()
        self.due = time.monotonic()

    def wait(self, size):
        if not self.rate:
            return
        with self.lock:
            now = time.monotonic()
            self.due = max(self.due, now) + size / self.rate
            delay = self.due - now
        time.sleep(delay)


PACKAGE_PACE = Pace(PACKAGE_RATE)
NO_PACE = Pace(0)

# The demo's file as each provider knows it.
KEY = "QinglanDemo"
FILE_ID = "90001"
FEISHU_TOKEN = "boxcnQinglanDemo"
FEISHU_COOKIE = "feishu_session=demo1"
TAIPAN_CHALLENGE = "qinglan demo"
TAIPAN_TOKEN = "demo-token"
SIGN = "0123456789abcdef0123456789abcdef"

# The share address the document gives for each provider name.
SHARE_ADDRESSES = {
    "直连": f"{BASE}/files/client.7z",
    "超星云": FILE_ID,  # the provider's file id
    "云解析": f"{BASE}/yunjiexi/s/{KEY}",
    "飞书": f"{BASE}/feishu/file/{FEISHU_TOKEN}",
    "ec网盘": f"{BASE}/ecpan/web/#/yunpanProxy?path=%2F%23%2Fdrive&data={KEY}&isShare=1",
    "pixeldrain": f"{BASE}/pixeldrain/u/{KEY}",
    "亿方云": f"{BASE}/yifang/share/link/{KEY}",
    "一二三": f"{BASE}/yiersan/s/{KEY}.html",
    "钛盘": f"{BASE}/taipan/f/{KEY}",
}

DOCUMENT = f"""青岚演示配置
网盘名称：【{PROVIDER}】
分享地址：【{SHARE_ADDRESSES[PROVIDER]}】
img：【{BASE}/img/demo.png】
Bgm：【{BASE}/music/demo.mp3】
主程序名称：【start.sh】
文件夹名称：【】
公告内容：【欢迎使用青岚下载器演示版。这里的配置来自本机的演示文档服务，安装包经由“{PROVIDER}”的演示接口下载。点击“开始安装”即可体验下载与安装。】
公告自动展开：【是】
提示删除安装包：【是】
"""


def package_size():
    try:
        return os.path.getsize(PACKAGE)
    except OSError:
        return 0


def compact(value):
    """JSON without blanks, non-ASCII kept, as the providers' pages hold it."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def json_text(value):
    """JSON as the providers' APIs write it: "/" escaped too."""
    return compact(value).replace("/", "\\/")


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def setup(self):
        # Over TLS the handshake happens here, in the connection's own thread.
        if isinstance(self.request, ssl.SSLSocket):
            self.request.do_handshake()
        super().setup()

    def send(self, body, content_type, status=200, headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, text):
        self.send(text, "application/json; charset=utf-8")

    def not_found(self):
        self.send(b"not found", "text/plain", 404)

    def send_file(self, path, content_type, pace=NO_PACE):
        try:
            f = open(path, "rb")
        except OSError:
            return self.not_found()
        with f:
            size = os.fstat(f.fileno()).st_size
            start, end = 0, size - 1
            ranges = self.headers.get("Range", "")
            if ranges.startswith("bytes="):
                first, _, last = ranges[6:].partition("-")
                start = int(first) if first else size - int(last)
                end = min(int(last) if (first and last) else size - 1, size - 1)
                self.send_response(206)
                self.send_header("Content-Range", f"bytes {start}-{end}/{size}")
            else:
                self.send_response(200)
            self.send_header("Content-Type", content_type)
            self.send_header("Accept-Ranges", "bytes")
            self.send_header("Content-Length", str(end - start + 1))
            self.end_headers()
            if self.command == "HEAD":
                return
            f.seek(start)
            left = end - start + 1
            while left > 0:
                piece = f.read(min(CHUNK, left))
                if not piece:
                    break
                pace.wait(len(piece))
                self.wfile.write(piece)
                left -= len(piece)

    def send_package(self):
        self.send_file(PACKAGE, "application/x-7z-compressed", PACKAGE_PACE)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length).decode("utf-8", "replace") if length else ""

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/dop-api/opendoc" or url.path.startswith("/docs/"):
            # The document's text inside the service's reply, as the fields' reader expects.
            body = '{"clientVars":{"collab_client_vars":{"initialAttributedText":{"text":[%s]}}}}' % (
                json.dumps(DOCUMENT, ensure_ascii=False))
            return self.send(body, "application/json; charset=utf-8")
        if url.path.startswith("/doc/"):
            return self.send("<html><body>青岚演示帮助页</body></html>", "text/html; charset=utf-8")
        if url.path == "/ip":
            return self.send(b'<html><dl><dd class="fz24">127.0.0.1</dd></dl></html>', "text/html")
        if url.path == "/img/demo.png":
            return self.send_file(os.path.join(FILES, "demo.png"), "image/png")
        if url.path in ("/music/demo.mp3", "/music/default.mp3"):
            return self.send_file(os.path.join(FILES, "demo.mp3"), "audio/mpeg")
        if url.path == "/files/client.7z":
            return self.send_package()

        # 超星云: the download endpoint redirects to the file.
        if url.path == "/chaoxing/download/downloadfile" and query.get("fleid") == [FILE_ID]:
            return self.send(b"", "text/plain", 302, [("Location", f"{BASE}/files/client.7z")])
        # 飞书: the share page sets its cookie on the first visit and, visited
        # with it, names the download host and the file's token; the download
        # host serves the file to that cookie only.
        if url.path == f"/feishu/file/{FEISHU_TOKEN}":
            if FEISHU_COOKIE not in self.headers.get("Cookie", ""):
                return self.send("<html>飞书云文档</html>", "text/html; charset=utf-8",
                                 headers=[("Set-Cookie", FEISHU_COOKIE + "; Path=/")])
            data = {"space_api": [TLS_HOST], "file": {"token": FEISHU_TOKEN, "name": "演示客户端.7z",
                                                      "size": package_size()}}
            return self.send(f"<script>window.DATA = {compact(data)};</script>",
                             "text/html; charset=utf-8")
        if url.path == f"/space/api/box/stream/download/all/{FEISHU_TOKEN}":
            if FEISHU_COOKIE not in self.headers.get("Cookie", ""):
                return self.send(b"forbidden", "text/plain", 403)
            return self.send_package()
        # ec网盘: the file-information service gives the shared file's record.
        if url.path == "/ecpan/drive/fileextoverrid.do" and KEY in self.path:
            record = {"var": {"chainFileInfo": {"shareId": 88, "cloudpFile": {
                "groupId": "g1", "appFileId": "af1", "dfsFileId": "df1", "fileName": "QinglanDemoClient.7z",
                "filePath": "/", "fileSize": package_size(), "uploadSize": package_size(), "parentId": "-1",
                "usn": 7, "userName": "qinglan", "corpId": 12, "createDate": 1718586300000,
                "modifyDate": 1718586300000, "rootUsn": 5, "fileMd5": "", "fileNamePinyin": "yanshikehuduan",
                "modifyUser": "qinglan"}}}}
            return self.send_json(json_text(record))
        if url.path == f"/pixeldrain/api/file/{KEY}" and url.query == "download":
            return self.send_package()
        # 亿方云: the share page holds the file id; the download address carries it.
        if url.path == f"/yifang/share/link/{KEY}":
            return self.send(f'<script>var share = {{"file":"file_{FILE_ID}","unique_name":"{KEY}"}};</script>',
                             "text/html; charset=utf-8")
        if url.path == "/yifang/apps/files/download":
            wanted = {"file_id": [FILE_ID], "scenario": ["share"], "unique_name": [KEY]}
            return self.send_package() if query == wanted else self.not_found()
        # 一二三: the share page holds the file's fields; the address that the
        # download parameters name answers with the final https address.
        if url.path == f"/yiersan/s/{KEY}.html":
            data = {"res": {"data": {"ShareKey": KEY, "FileId": int(FILE_ID), "S3KeyFlag": "1811-0",
                                     "Size": package_size(), "Etag": "e7a9c0d1", "Type": 0}}}
            return self.send(f"<script>window.g_initialProps = {compact(data)};</script>",
                             "text/html; charset=utf-8")
        if url.path == "/yiersan/download/redirect" and query.get("key") == [KEY]:
            return self.send_json(json_text({"code": 0, "data": {"redirect_url": f"https://{TLS_HOST}/files/client.7z"}}))
        return self.not_found()

    def do_POST(self):
        url = urllib.parse.urlparse(self.path)
        text = self.body()
        form = urllib.parse.parse_qs(text, keep_blank_values=True)
        # 钛盘: a challenge, a token for its answer, the download address for the file.
        if url.path == "/taipan/api_v2/token" and form.get("action") == ["challenge"]:
            return self.send_json(json_text({"status": 1, "data": TAIPAN_CHALLENGE}))
        if url.path == "/taipan/api_v2/token" and form.get("action") == ["token"]:
            solved = form.get("captcha") == [TAIPAN_CHALLENGE]
            return self.send_json(json_text({"status": 1 if solved else 0, "data": TAIPAN_TOKEN if solved else ""}))
        if url.path == "/taipan/api_v2/file" and form.get("action") == ["download_req"]:
            if form.get("ukey") != [KEY] or form.get("token") != [TAIPAN_TOKEN]:
                return self.send_json(json_text({"status": 0, "data": {"reason": "no such file"}}))
            return self.send_json(json_text({"status": 1, "data": f"{BASE}/files/client.7z"}))
        # ec网盘: the share download of the record's file.
        if url.path == "/ecpan/drive/sharedownload.do":
            try:
                request = json.loads(text)
            except ValueError:
                request = {}
            if request.get("shareId") != 88:
                return self.send_json('{"var":{"downloadUrl":null}}')
            return self.send_json(compact({"var": {"downloadUrl": f"{BASE}/files/client.7z?sign={SIGN}"}}))
        # 一二三: the download information, whose parameters name an address.
        if url.path in ("/yiersan/a/api/share/download/info", "/yiersan/b/api/share/download/info"):
            try:
                request = json.loads(text)
            except ValueError:
                request = {}
            if request.get("ShareKey") != KEY or len(self.headers.get("LoginUuid", "")) != 96:
                return self.send_json('{"code":401,"message":"need login"}')
            params = base64.b64encode(f"{BASE}/yiersan/download/redirect?key={KEY}".encode()).decode()
            return self.send_json('{"code":0,"data":{"DownloadURL":"%s/yiersan/download-v2/?params=%s\\u0026is_s3=0"}}'
                                  % (BASE, params))
        return self.not_found()

    def do_PUT(self):
        # 云解析: the share's download API answers with the address.
        if self.path == f"/yunjiexi/api/v3/share/download/{KEY}":
            return self.send_json('{"code":0,"data":"%s/files/client.7z?sign=%s\\u0026expires=0","msg":""}'
                                  % (BASE, SIGN))
        return self.not_found()


# What a peer that has gone leaves behind: the engine closes connections in the
# middle of a file (it moves on to another range, or has what it needs), over
# TLS without a closing notice, and a readiness probe may connect and go.
PEER_GONE = (ConnectionError, ssl.SSLEOFError, ssl.SSLZeroReturnError)


class Server(http.server.ThreadingHTTPServer):
    allow_reuse_address = True
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A connection the peer ended is no fault of the server's: it just
        # ends. Anything else is, and shows its traceback.
        if not isinstance(sys.exc_info()[1], PEER_GONE):
            super().handle_error(request, client_address)


def serve(server):
    server.serve_forever()


servers = [Server(("127.0.0.1", PORT), Handler)]
certificate, key = os.path.join(FILES, "tls-cert.pem"), os.path.join(FILES, "tls-key.pem")
if os.path.exists(certificate) and os.path.exists(key):
    tls = Server(("127.0.0.1", TLS_PORT), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    # The handshake waits for the connection's own thread (Handler.setup).
    tls.socket = context.wrap_socket(tls.socket, server_side=True, do_handshake_on_connect=False)
    servers.append(tls)
else:
    print(f"demo_server.py: no {certificate}: nothing is served over https", file=sys.stderr)
for server in servers[1:]:
    threading.Thread(target=serve, args=(server,), daemon=True).start()
serve(servers[0])
