/*
 * Each fake puts a loopback server in front of a handler that reads the fake's public fields when
 * a request arrives, so a test may set or change a reply after construction. Constructors that
 * call SetEndpoint enter the fake's own address in the shared endpoint table, so code that looks
 * that name up reaches the fake. The static helpers build bodies in the forms these replies take:
 * JSON with "/" or "&" escaped, a page script holding a data object, and a Base64 parameter.
 * EcWangpanFake answers through a raw capture server instead, and Serve and Answer take one mutex,
 * so a request is answered from one matching pair of replies.
 */
#include "helpers/provider_fakes.h"

#include <openssl/evp.h>

#include "helpers/test_configuration.h"

namespace qinglan::testing {
namespace {

// Sizes the buffer for EVP_EncodeBlock: 4 characters for each started group of 3 bytes, plus the
// NUL it writes. For 10 bytes that is 4 * ((10 + 2) / 3) + 1 = 17. The resize then cuts the text
// to the length the call returns, which leaves the NUL out.
std::string Base64(const std::string& text) {
    std::string encoded(4 * ((text.size() + 2) / 3) + 1, '\0');
    const int length =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    encoded.resize(static_cast<size_t>(length));
    return encoded;
}

// Every "/" written as "\/", as the providers' JSON replies have it.
std::string EscapeSlashes(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        // The backslash goes in before the slash itself, so "a/b" becomes a\/b.
        if (c == '/') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The raw server sends these bytes as they are, so the whole HTTP response is written out here.
// Content-Length counts the body's bytes, not its characters, which matters for UTF-8 text.
// "Connection: close" ends the exchange after one reply.
std::string JsonReply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Served at /s/abc-XYZ.html; its ShareKey matches that path.
const char kYiErSanSharePage[] =
    R"(<script>window.g_initialProps = {"res":{"data":{"ShareKey":"abc-XYZ","FileId":12345,)"
    R"("S3KeyFlag":"1811-0","Size":1048576,"Etag":"e7a9c0d1","Type":0}}};</script>)";

}  // namespace

// Every request, whatever its path, gets a 302. The case of the header name is read from
// lowerCaseName at each request. "chaoxing_pan" is the server's root with an empty path, while the
// referer address ends in "/".
ChaoxingYunFake::ChaoxingYunFake()
    : provider_([this](const httplib::Request&, httplib::Response& response) {
          response.status = 302;
          response.set_header(lowerCaseName ? "location" : "Location", location);
      }) {
    SetEndpoint("chaoxing_pan", provider_.Url(""));
    SetEndpoint("chaoxing_referer", provider_.Url("/"));
}

YunJiexiFake::YunJiexiFake()
    : provider_([this](const httplib::Request&, httplib::Response& response) {
          response.set_content(reply, "application/json");
      }) {}

std::string YunJiexiFake::ReplyFor(const std::string& address) {
    std::string data;
    for (char c : address) data += c == '&' ? std::string("\\u0026") : std::string(1, c);
    return R"({"code":0,"data":")" + data + R"(","msg":""})";
}

// The branch depends only on whether the request carries a Cookie header at all. A test can
// therefore tell from Requests() whether the client sent the first cookie back before it got
// `page`.
FeishuFake::FeishuFake()
    : provider_([this](const httplib::Request& request, httplib::Response& response) {
          if (request.get_header_value("Cookie").empty()) {
              response.set_header("Set-Cookie", "session=s1; Path=/");
              response.set_content("<html>first visit</html>", "text/html");
          } else {
              response.set_header("Set-Cookie", "later=2; Path=/");
              response.set_content(page, "text/html");
          }
      }) {}

// host goes into the space_api array and token under file; both are inserted as given, without
// escaping.
std::string FeishuFake::PageFor(const std::string& host, const std::string& token) {
    return R"(window.DATA = {"space_api":[")" + host + R"("],"file":{"token":")" + token + R"(","name":"x"}};)";
}

YifangYunFake::YifangYunFake()
    : provider_([this](const httplib::Request& request, httplib::Response& response) {
          // Only this exact path redirects; every other path, including the root, answers with
          // `page`.
          if (request.path == "/apps/files/download") {
              response.status = 302;
              response.set_header("Location", download);
          } else {
              response.set_content(page, "text/html");
          }
      }) {}

TaiPanFake::TaiPanFake()
    : provider_([this](const httplib::Request& request, httplib::Response& response) {
          // The "action" query parameter picks the answer.
          const auto it = answers.find(request.get_param_value("action"));
          if (it == answers.end()) {
              response.status = 500;
              // The return skips set_content, so the 500 reply has no body.
              return;
          }
          response.set_content(it->second, "application/json");
      }) {
    SetEndpoint("taipan_api", provider_.Url("/tp"));
}

EcWangpanFake::EcWangpanFake() : server_([this](const std::string& request) { return Answer(request); }) {
    SetEndpoint("ecpan", server_.Url("/ec"));
}

void EcWangpanFake::Serve(std::string fileInfo, std::string download) {
    std::lock_guard lock(mutex_);
    fileInfo_ = std::move(fileInfo);
    download_ = std::move(download);
}

// Only the request line, up to the first CRLF, is searched. The leading space anchors the match to
// the path. For example, "GET /ec/drive/fileextoverrid.do?..." gets fileInfo_; any other request,
// whatever its path, gets download_.
std::string EcWangpanFake::Answer(const std::string& request) {
    std::lock_guard lock(mutex_);
    const std::string line = request.substr(0, request.find("\r\n"));
    const bool fileInfo = line.find(" /ec/drive/fileextoverrid.do?") != std::string::npos;
    return JsonReply(fileInfo ? fileInfo_ : download_);
}

// withUsn puts "usn":7 just before userName, so both shapes of the record can be served. fileName
// holds an escaped double quote, and filePath's JSON \/a\\b reads as /a\b.
std::string EcWangpanFake::FileInfoReply(bool withUsn) {
    return std::string(R"({"var":{"chainFileInfo":{"shareId":88,"cloudpFile":{"groupId":"g1","appFileId":"af1",)") +
           R"("dfsFileId":"df1","fileName":"客户端 \"v2\".7z","filePath":"\/a\\b","fileSize":1048576,)" +
           R"("uploadSize":1048000,"parentId":"p0",)" + (withUsn ? R"("usn":7,)" : "") +
           R"("userName":"张三","corpId":12,"createDate":1718586300000,"modifyDate":1718586301000,"rootUsn":5,)" +
           R"("fileMd5":"d41d8cd98f00b204e9800998ecf8427e","fileNamePinyin":"kehuduan","modifyUser":"u1"}}}})";
}

// Four exact paths are answered. With the endpoint at /ya, requests under /ya/a/ get aReply and
// requests under /ya/b/ get bReply. /final gives finalAddress with its slashes escaped.
YiErSanFake::YiErSanFake()
    : provider_([this](const httplib::Request& request, httplib::Response& response) {
          if (request.path == "/s/abc-XYZ.html") {
              response.set_content(kYiErSanSharePage, "text/html");
          } else if (request.path == "/ya/a/api/share/download/info") {
              response.set_content(aReply, "application/json");
          } else if (request.path == "/ya/b/api/share/download/info") {
              response.set_content(bReply, "application/json");
          } else if (request.path == "/final") {
              response.set_content(R"({"code":0,"data":{"redirect_url":")" + EscapeSlashes(finalAddress) + R"("}})",
                                   "application/json");
          }
      }) {
    SetEndpoint("yiersan_api", provider_.Url("/ya"));
}

// The params value is the Base64 of this fake's own /final?file=1 address, followed by the escaped
// &is_s3=0. Decoding params and asking that address leads to the /final handler, which answers
// with finalAddress.
std::string YiErSanFake::InfoReply() const {
    return R"({"code":0,"data":{"DownloadURL":"https://web-pro.test/download-v2/?params=)" +
           Base64(provider_.Url("/final?file=1")) + R"(\u0026is_s3=0"}})";
}

}  // namespace qinglan::testing
