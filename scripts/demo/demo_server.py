#!/usr/bin/env python3
"""The demo's stand-in for the public services, on the loopback address.

It answers as the services do for the demo build (config/demo.conf with
config/endpoints.loopback): the cloud document in Tencent Docs' and Shimo's
forms, the IP-lookup page, the background picture, the background music and
the package behind the direct download address.

    demo_server.py PORT FILES_FOLDER [PACKAGE_BYTES_PER_SECOND]

The package goes out at a bounded rate (8 MB/s unless given; 0: unbounded),
shared by all the engine's connections, so its progress can be watched.
"""
import http.server
import os
import sys
import threading
import time
import urllib.parse

PORT = int(sys.argv[1])
FILES = sys.argv[2]
PACKAGE_RATE = int(sys.argv[3]) if len(sys.argv) > 3 else 8_000_000
BASE = f"http://127.0.0.1:{PORT}"
CHUNK = 64 * 1024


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

DOCUMENT = f"""青岚演示配置
网盘名称：【直连】
分享地址：【{BASE}/files/client.7z】
img：【{BASE}/img/demo.png】
Bgm：【{BASE}/music/demo.mp3】
主程序名称：【start.sh】
文件夹名称：【】
公告内容：【欢迎使用青岚下载器演示版。这里的配置来自本机的演示文档服务。点击“开始安装”即可体验下载与安装。】
公告自动展开：【是】
提示删除安装包：【是】
"""


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send(self, body, content_type, status=200):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_file(self, path, content_type, pace=NO_PACE):
        try:
            f = open(path, "rb")
        except OSError:
            return self.send(b"not found", "text/plain", 404)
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
            try:
                while left > 0:
                    piece = f.read(min(CHUNK, left))
                    if not piece:
                        break
                    pace.wait(len(piece))
                    self.wfile.write(piece)
                    left -= len(piece)
            except (BrokenPipeError, ConnectionResetError):
                pass  # the engine moved on to another range

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        if url.path == "/dop-api/opendoc" or url.path.startswith("/docs/"):
            # The document's text inside the service's reply, as the fields' reader expects.
            body = '{"clientVars":{"collab_client_vars":{"initialAttributedText":{"text":[%s]}}}}' % (
                repr(DOCUMENT).replace("'", '"'))
            return self.send(body.encode("utf-8"), "application/json; charset=utf-8")
        if url.path.startswith("/doc/"):
            return self.send("<html><body>青岚演示帮助页</body></html>".encode("utf-8"), "text/html; charset=utf-8")
        if url.path == "/ip":
            return self.send(b'<html><dl><dd class="fz24">127.0.0.1</dd></dl></html>', "text/html")
        if url.path == "/img/demo.png":
            return self.send_file(os.path.join(FILES, "demo.png"), "image/png")
        if url.path in ("/music/demo.mp3", "/music/default.mp3"):
            return self.send_file(os.path.join(FILES, "demo.mp3"), "audio/mpeg")
        if url.path == "/files/client.7z":
            return self.send_file(os.path.join(FILES, "client.7z"), "application/x-7z-compressed", PACKAGE_PACE)
        return self.send(b"not found", "text/plain", 404)


http.server.ThreadingHTTPServer.allow_reuse_address = True
http.server.ThreadingHTTPServer.daemon_threads = True
http.server.ThreadingHTTPServer(("127.0.0.1", PORT), Handler).serve_forever()
