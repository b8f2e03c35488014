#include "helpers/curl_test_support.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

namespace qinglan::curltest {
namespace {

// Binding port 0 lets the kernel choose the port, and getsockname reads the choice back. Returns
// the open descriptor, or -1 with `port` unchanged on failure.
int BindLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// True only when something, data or end of stream, is readable before the timeout; false on
// timeout or a poll error.
bool WaitReadable(int fd, int milliseconds) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, milliseconds) > 0;
}

// Bytes of the body still expected after the head, by Content-Length or a chunked end.
bool RequestComplete(const std::string& data) {
    const size_t headEnd = data.find("\r\n\r\n");
    if (headEnd == std::string::npos) return false;
    std::string head = data.substr(0, headEnd);
    // Header names are case-insensitive, so the head is lowercased before the search; the body is
    // left as it is.
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const size_t bodyStart = headEnd + 4;
    // A chunked body is complete once its terminating zero-size chunk "0\r\n\r\n" has arrived.
    if (head.find("transfer-encoding: chunked") != std::string::npos)
        return data.find("0\r\n\r\n", bodyStart) != std::string::npos;
    const size_t length = head.find("content-length:");
    // Without a length and without chunking there is no body, so the head alone completes the
    // request.
    if (length == std::string::npos) return true;
    // 15 is the length of "content-length:", and strtoul skips the spaces after it; with
    // "content-length: 5", five body bytes complete the request.
    const size_t expected = std::strtoul(head.c_str() + length + 15, nullptr, 10);
    return data.size() - bodyStart >= expected;
}

}  // namespace

void EndlessBody::Reply(httplib::Response& response, std::size_t announced) {
    // The offset is ignored, so each call writes one more block.
    const auto write = [this](std::size_t, httplib::DataSink& sink) { return Write(sink); };
    // 0 selects a chunked reply with no Content-Length; otherwise the same writer feeds a provider
    // that announces `announced` bytes.
    if (announced == 0) {
        response.set_chunked_content_provider("application/octet-stream", write);
    } else {
        response.set_content_provider(
            announced, "application/octet-stream",
            [write](std::size_t offset, std::size_t, httplib::DataSink& sink) { return write(offset, sink); });
    }
}

bool EndlessBody::Write(httplib::DataSink& sink) {
    // Static, so one block is shared by every reply and every server thread.
    static const std::string kBlock(64 * 1024, 'x');
    // A failed write marks the connection as dropped, and returning false ends the provider.
    if (!sink.is_writable() || !sink.write(kBlock.data(), kBlock.size())) {
        dropped_ = true;
        return false;
    }
    sent_ += kBlock.size();
    return true;
}

bool EndlessBody::WaitUntilDropped() const {
    // 1000 rounds of 10 ms make the ten-second limit.
    for (int i = 0; i < 1000 && !dropped_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return dropped_;
}

std::size_t MostBytesInFlight() {
    // The third of the three sizes in each file is the largest; where the
    // file cannot be read, a size larger than any kernel's own choice.
    const auto largest = [](const char* setting) {
        std::ifstream in(setting);
        std::size_t least = 0, initial = 0, most = 0;
        in >> least >> initial >> most;
        // 64 MiB is used when the file cannot be read or its third value is 0.
        return most > 0 ? most : std::size_t{64} * 1024 * 1024;
    };
    // For example, maxima of 6291456 and 4194304 give 6291456 + 4194304 + 1048576 = 11534336
    // bytes.
    return largest("/proc/sys/net/ipv4/tcp_rmem") + largest("/proc/sys/net/ipv4/tcp_wmem") + 1024 * 1024;
}

void EnsureCurlGlobalInit() {
    static std::once_flag once;
    // call_once lets any test on any thread call this; the result of curl_global_init is not
    // checked.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int UnusedLoopbackPort() {
    int port = 0;
    const int fd = BindLoopback(port);
    if (fd >= 0) ::close(fd);
    // 0 when binding failed.
    return port;
}

RawCaptureServer::RawCaptureServer(std::string reply)
    : RawCaptureServer([reply = std::move(reply)](const std::string&) { return reply; }) {}

RawCaptureServer::RawCaptureServer(std::function<std::string(const std::string&)> answer) : answer_(std::move(answer)) {
    listenFd_ = BindLoopback(port_);
    // The thread starts only when binding and listening succeed; otherwise Url names port 0.
    if (listenFd_ >= 0 && ::listen(listenFd_, 16) == 0) thread_ = std::thread([this] { Serve(); });
}

RawCaptureServer::~RawCaptureServer() {
    // Serve checks stop_ at least every 50 ms through its poll timeout, so the join returns soon
    // after any request being handled.
    stop_ = true;
    // Joined before the descriptor is closed, so Serve never polls a closed descriptor.
    if (thread_.joinable()) thread_.join();
    if (listenFd_ >= 0) ::close(listenFd_);
}

std::string RawCaptureServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawCaptureServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// One connection at a time: a second client waits in the listen backlog of 16 until the first has
// been answered and closed.
void RawCaptureServer::Serve() {
    while (!stop_) {
        if (!WaitReadable(listenFd_, 50)) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        HandleOne(fd);
        ::close(fd);
    }
}

void RawCaptureServer::HandleOne(int fd) {
    std::string data;
    char chunk[4096];
    // Reads until the request is complete, the peer closes, or 5 s pass with nothing to read; a
    // partial request is still recorded and answered.
    while (!RequestComplete(data) && WaitReadable(fd, 5000)) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        data.append(chunk, static_cast<size_t>(n));
    }
    {
        // Recorded before the reply is sent, so a test that reads Requests after getting its
        // response sees the request.
        std::lock_guard lock(mutex_);
        requests_.push_back(data);
    }
    const std::string reply = answer_(data);
    for (size_t sent = 0; sent < reply.size();) {
        // MSG_NOSIGNAL turns a write to a closed client into an error instead of a SIGPIPE that
        // would end the test process.
        const ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
}

SelfSignedIdentity::SelfSignedIdentity() : key(EVP_EC_gen("P-256")), cert(X509_new()) {
    // Version values count from 0, so 2 makes an X.509 v3 certificate, which may carry extensions.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from a minute ago until an hour from now, so a small clock difference does not make it
    // not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // The issuer is the subject, and the certificate is signed with its own key.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* altName = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1");
    X509_add_ext(cert, altName, -1);
    // X509_add_ext keeps its own copy, so the extension built here is freed.
    X509_EXTENSION_free(altName);
    X509_sign(cert, key, EVP_sha256());
}

SelfSignedIdentity::~SelfSignedIdentity() {
    X509_free(cert);
    EVP_PKEY_free(key);
}

std::vector<std::string> RequestHeaderLines(const std::string& request) {
    std::vector<std::string> lines;
    const size_t headEnd = request.find("\r\n\r\n");
    // The search starts at the CRLF that ends the request line, so that line is skipped.
    size_t at = request.find("\r\n");
    while (at != std::string::npos && at < headEnd) {
        const size_t next = request.find("\r\n", at + 2);
        // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" the result is just "Host: a".
        lines.push_back(request.substr(at + 2, next - at - 2));
        at = next;
    }
    return lines;
}

std::string RequestBody(const std::string& request) {
    const size_t headEnd = request.find("\r\n\r\n");
    return headEnd == std::string::npos ? std::string() : request.substr(headEnd + 4);
}

}  // namespace qinglan::curltest
