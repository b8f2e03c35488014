// Loopback servers for the libcurl tests: a cpp-httplib server on a thread, and
// a raw server that records each request exactly as it arrived (header order
// included), plus libcurl's one-time global initialisation.
#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qinglan::curltest {

// curl_global_init, once per process.
void EnsureCurlGlobalInit();

// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
int UnusedLoopbackPort();

// Runs a cpp-httplib server (plain or TLS) on 127.0.0.1 on a thread; routes
// are set on server() before Start().
template <class HttpServer = httplib::Server>
class LoopbackServer {
public:
    template <class... Args>
    explicit LoopbackServer(Args&&... args) : server_(std::forward<Args>(args)...) {}
    ~LoopbackServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    HttpServer& Server() { return server_; }
    // Binds (the port accepts connections from here on) and serves on a thread.
    void Start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing to a server that is not running yet, so the
        // destructor could otherwise wait for ever.
        while (port_ > 0 && !server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    HttpServer server_;
    std::thread thread_;
    int port_ = 0;
};

// Answers every request with `reply` (or with what `answer` makes of the raw
// request) and keeps the raw request texts.
class RawCaptureServer {
public:
    explicit RawCaptureServer(std::string reply);
    explicit RawCaptureServer(std::function<std::string(const std::string& request)> answer);
    ~RawCaptureServer();
    RawCaptureServer(const RawCaptureServer&) = delete;
    RawCaptureServer& operator=(const RawCaptureServer&) = delete;

    std::string Url(const std::string& path) const;
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void HandleOne(int fd);

    std::function<std::string(const std::string&)> answer_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// A reply body that never ends, as a server gone wrong sends it: served by a
// route of the test's server, it counts the bytes handed to the connection
// and sees when the client stops reading (the connection closes under it).
class EndlessBody {
public:
    // The reply of one route: chunked, or announcing `announced` bytes
    // (Content-Length) when that is not 0.
    void Reply(httplib::Response& response, std::size_t announced = 0);
    // Bytes handed to the connection so far, over every reply.
    std::size_t Sent() const { return sent_; }
    // Waits (ten seconds at most) until a client has closed the connection;
    // true when one has.
    bool WaitUntilDropped() const;

private:
    bool Write(httplib::DataSink& sink);

    std::atomic<std::size_t> sent_{0};
    std::atomic<bool> dropped_{false};
};

// The most bytes that can lie between a loopback server's writes and its
// client's reads on one connection: the largest receive buffer the kernel
// grows for the client's end (net.ipv4.tcp_rmem) and the largest send buffer
// for the server's (tcp_wmem), and a mebibyte for the two programs' own
// buffers. A server counts what it handed to the kernel; the slower the
// client reads, the fuller these buffers are. A client that stops reading at
// a limit has been sent less than the limit and this.
std::size_t MostBytesInFlight();

// A key and a certificate for 127.0.0.1 (also as its IP address name) that
// no authority signed.
struct SelfSignedIdentity {
    SelfSignedIdentity();
    ~SelfSignedIdentity();
    SelfSignedIdentity(const SelfSignedIdentity&) = delete;
    SelfSignedIdentity& operator=(const SelfSignedIdentity&) = delete;
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

// The header lines of a raw request (without the request line), in order.
std::vector<std::string> RequestHeaderLines(const std::string& request);
// The body of a raw request (after the empty line).
std::string RequestBody(const std::string& request);

}  // namespace qinglan::curltest
