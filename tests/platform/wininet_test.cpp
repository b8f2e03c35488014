/*
 * Tests the WinInet-style handle layer against a loopback httplib server that counts the requests
 * it receives. Handles form a chain: InternetOpenA gives an Internet handle, InternetConnectA a
 * connection below it, and HttpOpenRequestA a request below that. A request is sent once, after
 * which its headers can be queried and its body read. The suite sets up curl globally before any
 * handle is made. The tests cover handle rules and closing, the checking of arguments including a
 * refusal to relax certificate checks, and how a proxy list picks its entry for each scheme.
 */
#include "platform/wininet/wininet.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

namespace qinglan::platform {
namespace {

// A loopback server that counts requests and answers every path with "ok".
class CountingServer {
public:
    // The pre-routing handler answers before any route is matched, so every path is counted and
    // gets "ok". The constructor spins until the listener thread is running, so the port is ready
    // before a client connects.
    CountingServer() {
        server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content("ok", "text/plain");
            return httplib::Server::HandlerResponse::Handled;
        });
        // Binds to a free loopback port and keeps its number for clients.
        port = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop comes before join, because listen_after_bind blocks until the server stops.
    ~CountingServer() {
        server_.stop();
        thread_.join();
    }
    // Atomic, because the server thread increments it while the test thread reads it.
    std::atomic<int> requests{0};
    int port = 0;

private:
    httplib::Server server_;
    std::thread thread_;
};

class WinInetLayer : public ::testing::Test {
protected:
    // curl_global_init must run before any transfer and is not safe to run alongside other
    // threads, so it runs once here, before the first test.
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

TEST_F(WinInetLayer, HandlesQueryAndClose) {
    CountingServer server;
    HINTERNET internet = InternetOpenA("agent", kInternetOpenTypeDirect, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectA(internet, "127.0.0.1", server.port, nullptr, nullptr, kInternetServiceHttp, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/x", "HTTP/1.1", nullptr, nullptr, 0, 0);
    ASSERT_TRUE(internet && connection && request);
    // An Internet handle is no connection.
    EXPECT_EQ(HttpOpenRequestA(internet, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
    // A parent closed first leaves its children usable.
    EXPECT_TRUE(InternetCloseHandle(internet));
    EXPECT_FALSE(InternetReadFile(request, nullptr, 0, nullptr));  // nothing sent yet
    // A header length of all ones follows the WinInet convention that the header string runs to
    // its terminator.
    EXPECT_TRUE(HttpSendRequestA(request, "X-A: 1", 0xFFFFFFFFu, nullptr, 0));
    EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));  // once per request

    char small[8];
    std::uint32_t length = sizeof small;
    // A buffer that is too small makes the call fail and sets length to the size needed, so the
    // retry below can size raw exactly.
    EXPECT_FALSE(HttpQueryInfoA(request, kHttpQueryRawHeadersCrlf, small, &length, nullptr));
    ASSERT_GT(length, sizeof small);  // the size needed, terminator included
    std::string raw(length, '\0');
    EXPECT_TRUE(HttpQueryInfoA(request, kHttpQueryRawHeadersCrlf, raw.data(), &length, nullptr));
    // On success, length counts the characters without the terminator, one fewer than the size
    // reported before.
    EXPECT_EQ(raw.size(), length + 1u);
    // rfind starting at position 0 checks that the headers begin with the status line.
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);

    // The one-byte buffer makes the loop read once per byte, checking that reading continues
    // across calls until read comes back 0.
    char body[1];
    std::uint32_t read = 0;
    std::string received;
    while (InternetReadFile(request, body, sizeof body, &read) && read > 0) received.append(body, read);
    EXPECT_EQ(received, "ok");

    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_TRUE(InternetCloseHandle(connection));
    // Closing a handle a second time, or closing a null handle, reports false.
    EXPECT_FALSE(InternetCloseHandle(connection));  // already closed
    EXPECT_FALSE(InternetCloseHandle(nullptr));
}

TEST_F(WinInetLayer, RefusedArguments) {
    EXPECT_EQ(InternetOpenA("a", 2, nullptr, nullptr, 0), nullptr);  // unknown access type
    // Proxy access with an empty proxy list is refused.
    EXPECT_EQ(InternetOpenA("a", kInternetOpenTypeProxy, "", "", 0), nullptr);
    HINTERNET internet = InternetOpenA("a", kInternetOpenTypeDirect, nullptr, nullptr, 0);
    // Ports above 65535 or below zero, an empty host and a service other than HTTP are each
    // refused.
    EXPECT_EQ(InternetConnectA(internet, "h", 65536, nullptr, nullptr, kInternetServiceHttp, 0, 0), nullptr);
    EXPECT_EQ(InternetConnectA(internet, "h", -1, nullptr, nullptr, kInternetServiceHttp, 0, 0), nullptr);
    EXPECT_EQ(InternetConnectA(internet, "", 80, nullptr, nullptr, kInternetServiceHttp, 0, 0), nullptr);
    EXPECT_EQ(InternetConnectA(internet, "h", 80, nullptr, nullptr, 1, 0, 0), nullptr);  // not HTTP

    // The host "h" is accepted here, so no lookup happens before a request is sent.
    HINTERNET connection = InternetConnectA(internet, "h", 80, nullptr, nullptr, kInternetServiceHttp, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, kInternetFlagSecure, 0);
    // Certificates stay verified: a request to wave their errors through is refused.
    const std::uint32_t ignoreAll = 0x1F380;
    EXPECT_FALSE(InternetSetOptionA(request, kInternetOptionSecurityFlags, &ignoreAll, sizeof ignoreAll));
    // The flag for redirects to plain HTTP does not touch certificate checks on its own, so it is
    // accepted.
    const std::uint32_t redirects = kSecurityFlagIgnoreRedirectToHttp;
    EXPECT_TRUE(InternetSetOptionA(request, kInternetOptionSecurityFlags, &redirects, sizeof redirects));
    // Closing request, connection and then internet each succeeds.
    for (HINTERNET h : {request, connection, internet}) EXPECT_TRUE(InternetCloseHandle(h));
}

// Sends one GET through a proxy list and tells whether the proxy was used.
bool ProxyUsed(const std::string& proxyList, bool secure) {
    // The proxy server counts whether the request went through it; origin is the real target.
    CountingServer proxy, origin;
    const std::string list = [&] {
        std::string out = proxyList;
        // Each PORT placeholder in the list is replaced by the proxy server's port.
        for (size_t at; (at = out.find("PORT")) != std::string::npos;) out.replace(at, 4, std::to_string(proxy.port));
        return out;
    }();
    HINTERNET internet = InternetOpenA("a", kInternetOpenTypeProxy, list.c_str(), "", 0);
    HINTERNET connection =
        InternetConnectA(internet, "127.0.0.1", origin.port, nullptr, nullptr, kInternetServiceHttp, 0, 0);
    HINTERNET request =
        HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, secure ? kInternetFlagSecure : 0, 0);
    // The result is ignored: only whether the proxy counted a request matters.
    HttpSendRequestA(request, nullptr, 0, nullptr, 0);
    for (HINTERNET h : {request, connection, internet}) InternetCloseHandle(h);
    // Read before return, while both servers still exist.
    return proxy.requests > 0;
}

TEST_F(WinInetLayer, ProxyListPicksTheEntryForTheScheme) {
    EXPECT_TRUE(ProxyUsed("http=127.0.0.1:PORT", false));
    EXPECT_FALSE(ProxyUsed("http=127.0.0.1:PORT", true));  // no proxy named for https: direct
    EXPECT_TRUE(ProxyUsed("127.0.0.1:PORT", true));        // an address alone serves every scheme
    // The https entry is skipped for an http request, and the bare address after it serves http.
    // That entry names port 1, so using it would never reach the counting proxy.
    EXPECT_TRUE(ProxyUsed("https=127.0.0.1:1 127.0.0.1:PORT", false));
}

}  // namespace
}  // namespace qinglan::platform
