#include "support/net/wininet_request.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

namespace qinglan {
namespace {

constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

// What one request brought: verb, target, header lines as named on the wire, body.
struct Arrival {
    std::string method, target, body;
    std::vector<std::pair<std::string, std::string>> headers;

    // The values of the header lines named exactly `name` (case-sensitive).
    std::vector<std::string> Values(const std::string& name) const {
        std::vector<std::string> values;
        for (const auto& [key, value] : headers)
            if (key == name) values.push_back(value);
        return values;
    }
    bool HasHeaderNoCase(const std::string& name) const {
        for (const auto& [key, value] : headers)
            if (strcasecmp(key.c_str(), name.c_str()) == 0) return true;
        return false;
    }
};

// An HTTP server on the loopback address that records every request and
// answers by path. As a proxy it records the absolute target and refuses.
class RecordingServer {
public:
    RecordingServer() {
        // Verbs the server has no routes for (and a proxy's absolute targets) are
        // taken before routing; their bodies are not read.
        server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
            if (request.method != "TRACE" && request.method != "CONNECT" && request.target.rfind("http://", 0) != 0)
                return httplib::Server::HandlerResponse::Unhandled;
            Record(request, response);
            return httplib::Server::HandlerResponse::Handled;
        });
        const auto record = [this](const httplib::Request& request, httplib::Response& response) {
            Record(request, response);
        };
        server_.Get(".*", record).Post(".*", record).Put(".*", record).Delete(".*", record).Options(".*", record);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // A stop before the accept loop runs would be lost.
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~RecordingServer() {
        server_.stop();
        thread_.join();
    }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int Port() const { return port_; }
    std::vector<Arrival> Arrivals() {
        std::lock_guard lock(mutex_);
        return arrivals_;
    }
    Arrival Last() {
        std::lock_guard lock(mutex_);
        return arrivals_.empty() ? Arrival{} : arrivals_.back();
    }

private:
    void Record(const httplib::Request& request, httplib::Response& response) {
        Arrival arrival{request.method, request.target, request.body, {}};
        for (const auto& header : request.headers)
            if (header.first != "REMOTE_ADDR" && header.first != "REMOTE_PORT") arrival.headers.push_back(header);
        {
            std::lock_guard lock(mutex_);
            arrivals_.push_back(std::move(arrival));
        }
        Answer(request, response);
    }

    static void Answer(const httplib::Request& request, httplib::Response& response) {
        const std::string& path = request.path;
        if (path == "/cookies") {
            response.set_header("Set-Cookie", "a=1; Path=/");
            response.set_header("Set-Cookie", "b=2");
            response.set_header("set-cookie", "c=3");
            response.set_content("cookies", "text/plain");
        } else if (path == "/deleted") {
            response.set_header("Set-Cookie", "a=deleted; Path=/");
            response.set_content("deleted", "text/plain");
        } else if (path == "/redirect") {
            response.status = 302;
            response.set_header("Location", "/target");
            response.set_content("moved", "text/plain");
        } else if (path == "/target") {
            response.set_content("arrived", "text/plain");
        } else if (path == "/many-headers") {
            for (int i = 0; i < 60; ++i) response.set_header("X-Filler-" + std::to_string(i), std::string(90, 'f'));
            response.set_header("Set-Cookie", "late=1; Path=/");
            response.set_content("many", "text/plain");
        } else if (path == "/large") {
            std::string body(100000, '\0');
            for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7 % 251);
            response.set_content(body, "application/octet-stream");
        } else if (path == "/missing") {
            response.status = 404;
            response.set_content("nope", "text/plain");
        } else if (request.target.rfind("http://", 0) == 0 || request.method == "CONNECT") {
            response.status = 403;  // a proxy that forwards nothing
        } else {
            response.set_content("reply", "text/plain");
        }
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<Arrival> arrivals_;
};

Text Str(const ByteArray& bytes) { return Text(bytes.begin(), bytes.end()); }

class WinInetRequestTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    RecordingServer server_;
};

TEST_F(WinInetRequestTest, EngineClientPostSendsCompletedHeadersAndBody) {
    const Text url = server_.Url("/jsonrpc?tm=1");
    const Text body = R"({"jsonrpc":"2.0","method":"aria2.getVersion","id":1})";
    EXPECT_EQ(Str(WinInetRequest(url, kHttpPost, body)), "reply");

    const Arrival a = server_.Last();
    EXPECT_EQ(a.method, "POST");
    EXPECT_EQ(a.target, "/jsonrpc?tm=1");
    EXPECT_EQ(a.body, body);
    EXPECT_EQ(a.Values("User-Agent"), std::vector<std::string>{kDefaultAgent});
    EXPECT_EQ(a.Values("Accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(a.Values("Referer"), std::vector<std::string>{url});
    EXPECT_EQ(a.Values("Accept-Language"), std::vector<std::string>{"zh-cn"});
    EXPECT_EQ(a.Values("Content-Type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_FALSE(a.HasHeaderNoCase("Cookie"));
    EXPECT_FALSE(a.HasHeaderNoCase("Expect"));

    // The header text written back is exactly what was sent.
    HttpRequestOptions options;
    options.method = kHttpPost;
    options.bodyText = body;
    options.headerLines = "";
    WinInetRequest(url, options);
    EXPECT_EQ(*options.headerLines,
              "Accept: */*\r\nReferer: " + url +
                  "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded");
}

TEST_F(WinInetRequestTest, VerbsAndBodies) {
    const struct {
        int method;
        const char* verb;
        const char* body;  // null: the test server reads no body for this verb; its length is checked
    } cases[] = {{0, "GET", ""},
                 {1, "POST", "text-body"},
                 {3, "PUT", "text-body"},
                 {4, "OPTIONS", nullptr},
                 {5, "DELETE", "text-body"},
                 {6, "TRACE", nullptr},
                 {7, "CONNECT", nullptr},
                 {8, "GET", ""},
                 {-1, "GET", ""},
                 {2, "HEAD", ""}};
    for (const auto& c : cases) {
        HttpRequestOptions options;
        options.method = static_cast<HttpMethod>(c.method);
        options.bodyText = "text-body";
        WinInetRequest(server_.Url("/m"), options);
        const Arrival a = server_.Last();
        EXPECT_EQ(a.method, c.verb) << c.method;
        if (c.body) {
            EXPECT_EQ(a.body, c.body) << c.method;
        } else {
            EXPECT_EQ(a.Values("Content-Length"), std::vector<std::string>{"9"}) << c.method;
        }
        // Only POST gets a Content-Type of its own.
        EXPECT_EQ(a.HasHeaderNoCase("Content-Type"), c.method == 1) << c.method;
    }
}

TEST_F(WinInetRequestTest, BodyBytesWinOverTextAndReceiveTheTextOtherwise) {
    HttpRequestOptions options;
    options.method = kHttpPut;
    options.bodyText = "ignored";
    options.bodyBytes = ByteArray{'a', 0, 'b'};
    WinInetRequest(server_.Url("/b"), options);
    EXPECT_EQ(server_.Last().body, std::string("a\0b", 3));

    HttpRequestOptions fromText;
    fromText.method = kHttpPost;
    fromText.bodyText = "xyz";
    fromText.bodyBytes = ByteArray{};
    WinInetRequest(server_.Url("/b"), fromText);
    EXPECT_EQ(server_.Last().body, "xyz");
    EXPECT_EQ(*fromText.bodyBytes, (ByteArray{'x', 'y', 'z'}));

    // GET sends nothing, whatever is given.
    HttpRequestOptions get;
    get.bodyText = "xyz";
    get.bodyBytes = ByteArray{1, 2};
    WinInetRequest(server_.Url("/b"), get);
    EXPECT_EQ(server_.Last().body, "");
    EXPECT_EQ(*get.bodyBytes, (ByteArray{1, 2}));
}

TEST_F(WinInetRequestTest, HeaderNamesNormalisedAndCompletedOnce) {
    HttpRequestOptions options;
    options.headerLines = "content-type: text/plain\r\nx-requested-with: a\r\nbroken line\r\n\r\nreferer: http://x/";
    options.method = kHttpPost;
    WinInetRequest(server_.Url("/h"), options);
    const Arrival a = server_.Last();
    EXPECT_EQ(a.Values("Content-Type"), std::vector<std::string>{"text/plain"});
    EXPECT_EQ(a.Values("X-Requested-With"), std::vector<std::string>{"a"});
    EXPECT_EQ(a.Values("Referer"), std::vector<std::string>{"http://x/"});
    EXPECT_EQ(*options.headerLines,
              "Content-Type: text/plain\r\nX-Requested-With: a\r\nReferer: http://x/\r\nAccept: */*\r\n"
              "Accept-Language: zh-cn");

    // Neither normalised nor completed: sent as given, the agent taken from it.
    HttpRequestOptions raw;
    raw.headerLines = "user-agent: A\r\nx-one: 1";
    raw.normalizeHeaderNames = false;
    raw.completeHeaders = false;
    WinInetRequest(server_.Url("/h"), raw);
    const Arrival b = server_.Last();
    EXPECT_EQ(b.Values("user-agent"), std::vector<std::string>{"A"});
    EXPECT_EQ(b.Values("x-one"), std::vector<std::string>{"1"});
    EXPECT_FALSE(b.HasHeaderNoCase("Accept"));
    EXPECT_FALSE(b.HasHeaderNoCase("Referer"));
    EXPECT_EQ(*raw.headerLines, "user-agent: A\r\nx-one: 1");
}

TEST_F(WinInetRequestTest, CookieLine) {
    const struct {
        const char* given;
        const char* headerEnd;
    } cases[] = {{"sid=1", "\r\nCookie: sid=1"}, {"Cookie: sid=1", "\r\nCookie: sid=1"}};
    for (const auto& c : cases) {
        HttpRequestOptions options;
        options.cookiesToSend = c.given;
        options.headerLines = "";
        options.mergeCookies = false;
        WinInetRequest(server_.Url("/c"), options);
        EXPECT_EQ(server_.Last().Values("Cookie"), std::vector<std::string>{"sid=1"}) << c.given;
        const Text& sent = *options.headerLines;
        EXPECT_EQ(sent.substr(sent.size() - std::strlen(c.headerEnd)), c.headerEnd);
        EXPECT_EQ(*options.cookiesToSend, c.given);  // no merge, left alone
    }
    // Given empty: no Cookie line, but merging runs.
    HttpRequestOptions empty;
    empty.cookiesToSend = "";
    WinInetRequest(server_.Url("/cookies"), empty);
    EXPECT_FALSE(server_.Last().HasHeaderNoCase("Cookie"));
    EXPECT_EQ(*empty.cookiesToSend, "a=1; b=2");
}

TEST_F(WinInetRequestTest, ReturnedCookiesAndMerging) {
    HttpRequestOptions plain;
    plain.cookiesReturned = "";
    plain.rawHeaders = "";
    EXPECT_EQ(Str(WinInetRequest(server_.Url("/cookies"), plain)), "cookies");
    EXPECT_EQ(*plain.cookiesReturned, "a=1; b=2");  // lower-case set-cookie not taken
    const Text& raw = *plain.rawHeaders;
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("\r\nSet-Cookie: a=1; Path=/\r\n"), Text::npos);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
    EXPECT_EQ(raw.find("\r\n\r\n"), Text::npos);

    HttpRequestOptions merged;
    merged.cookiesToSend = "a=0; c=3;";
    merged.cookiesReturned = "";
    WinInetRequest(server_.Url("/cookies"), merged);
    EXPECT_EQ(server_.Last().Values("Cookie"), std::vector<std::string>{"a=0; c=3;"});
    EXPECT_EQ(*merged.cookiesReturned, "a=1; b=2; c=3");
    EXPECT_EQ(*merged.cookiesToSend, "a=1; b=2; c=3");

    HttpRequestOptions deleted;
    deleted.cookiesToSend = "a=0; c=3";
    deleted.cookiesReturned = "";
    WinInetRequest(server_.Url("/deleted"), deleted);
    EXPECT_EQ(*deleted.cookiesReturned, "c=3");

    HttpRequestOptions unmerged;
    unmerged.cookiesToSend = "a=0; c=3";
    unmerged.cookiesReturned = "";
    unmerged.mergeCookies = false;
    WinInetRequest(server_.Url("/deleted"), unmerged);
    EXPECT_EQ(*unmerged.cookiesReturned, "a=deleted");
    EXPECT_EQ(*unmerged.cookiesToSend, "a=0; c=3");
}

TEST_F(WinInetRequestTest, HeadersBeyondTheUsualBufferKeepTheirCookies) {
    HttpRequestOptions options;
    options.cookiesReturned = "";
    options.rawHeaders = "";
    WinInetRequest(server_.Url("/many-headers"), options);
    EXPECT_GT(options.rawHeaders->size(), 5000u);
    EXPECT_EQ(*options.cookiesReturned, "late=1");
}

TEST_F(WinInetRequestTest, RedirectsFollowedUnlessSwitchedOff) {
    HttpRequestOptions follow;
    follow.rawHeaders = "";
    EXPECT_EQ(Str(WinInetRequest(server_.Url("/redirect"), follow)), "arrived");
    EXPECT_EQ(follow.rawHeaders->rfind("HTTP/1.1 200", 0), 0u);  // the final reply's headers only
    EXPECT_EQ(server_.Last().target, "/target");

    HttpRequestOptions stay;
    stay.noRedirect = true;
    stay.rawHeaders = "";
    EXPECT_EQ(Str(WinInetRequest(server_.Url("/redirect"), stay)), "moved");
    EXPECT_EQ(stay.rawHeaders->rfind("HTTP/1.1 302", 0), 0u);
    EXPECT_NE(stay.rawHeaders->find("\r\nLocation: /target\r\n"), Text::npos);
    EXPECT_EQ(server_.Last().target, "/redirect");
}

TEST_F(WinInetRequestTest, BodiesOfEveryLengthAndStatus) {
    const ByteArray large = WinInetRequest(server_.Url("/large"));
    ASSERT_EQ(large.size(), 100000u);
    bool intact = true;
    for (size_t i = 0; i < large.size(); ++i) intact = intact && large[i] == static_cast<std::uint8_t>(i * 7 % 251);
    EXPECT_TRUE(intact);
    EXPECT_EQ(Str(WinInetRequest(server_.Url("/missing"))), "nope");  // an error page is a body too
}

TEST_F(WinInetRequestTest, UrlWithoutSchemeIsPlainHttp) {
    const Text url = "127.0.0.1:" + std::to_string(server_.Port()) + "/a?b";
    EXPECT_EQ(Str(WinInetRequest(url)), "reply");
    EXPECT_EQ(server_.Last().target, "/a?b");
    EXPECT_EQ(server_.Last().Values("Referer"), std::vector<std::string>{url});
}

TEST_F(WinInetRequestTest, ProxyForms) {
    RecordingServer proxy;
    const Text proxyAddress = "127.0.0.1:" + std::to_string(proxy.Port());
    // Plain http through the proxy: the target host is never looked up here.
    HttpRequestOptions plain;
    plain.proxy = proxyAddress;
    WinInetRequest("http://proxied.invalid/a?b", plain);
    // Secure: a tunnel is asked for and refused, so nothing comes back.
    HttpRequestOptions secure;
    secure.proxy = proxyAddress;
    EXPECT_TRUE(WinInetRequest("https://proxied.invalid/x", secure).empty());

    const std::vector<Arrival> seen = proxy.Arrivals();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target.rfind("http://proxied.invalid", 0), 0u) << seen[0].target;
    EXPECT_EQ(seen[0].target.substr(seen[0].target.size() - 4), "/a?b");
    EXPECT_EQ(seen[1].method, "CONNECT");
    EXPECT_EQ(seen[1].target, "proxied.invalid:443");
    EXPECT_TRUE(server_.Arrivals().empty());
}

TEST_F(WinInetRequestTest, FailuresGiveEmptyBodies) {
    // A port outside the port range: no connection, the out options untouched.
    HttpRequestOptions badPort;
    badPort.rawHeaders = "untouched";
    badPort.cookiesReturned = "untouched";
    EXPECT_TRUE(WinInetRequest("http://127.0.0.1:99999/", badPort).empty());
    EXPECT_EQ(*badPort.rawHeaders, "untouched");
    EXPECT_EQ(*badPort.cookiesReturned, "untouched");

    // Nobody listening: no reply, no headers, the sent cookies merged alone.
    int closedPort;
    {
        RecordingServer gone;
        closedPort = gone.Port();
    }
    HttpRequestOptions refused;
    refused.rawHeaders = "";
    refused.cookiesToSend = "a=1; x=deleted; a=1";
    refused.cookiesReturned = "";
    EXPECT_TRUE(WinInetRequest("http://127.0.0.1:" + std::to_string(closedPort) + "/", refused).empty());
    EXPECT_EQ(*refused.rawHeaders, "");
    EXPECT_EQ(*refused.cookiesReturned, "a=1");
    EXPECT_EQ(*refused.cookiesToSend, "a=1");
}

TEST(WinInetUrlParts, HostPortPath) {
    const struct {
        const char* url;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"http://127.0.0.1:7022/jsonrpc?tm=1", "127.0.0.1", 7022, "/jsonrpc?tm=1"},
        {"https://Pan.Example.COM/s/AbC", "pan.example.com", 443, "/s/AbC"},
        {"HTTPS://x.y", "x.y", 443, "/"},
        {"host/a?b", "host", 80, "/a?b"},
        {"http://h:x/", "h", 0, "/"},
        {"http://t/p", "t", 80, "/p"},  // a host that also occurs inside the scheme
        {"http://a.b:8080", "a.b", 8080, "/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
        EXPECT_EQ(UrlPort(c.url), c.port) << c.url;
        EXPECT_EQ(UrlPath(c.url), c.path) << c.url;
    }
    EXPECT_EQ(UrlHost("http://www.pan.example.com:81/x", true), "example.com");
    EXPECT_EQ(UrlHost("http://www.pan.example.com:81/x", true, true), "example.com:81");
    EXPECT_EQ(UrlHost("http://localhost:81/x", false, true), "localhost:81");
}

TEST(WinInetHeaderTexts, NormalizeHeaderNames) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"content-type: text/plain", "Content-Type: text/plain"},
        {"x-requested-with: a", "X-Requested-With: a"},
        {"CONTENT-TYPE: x", "CONTENT-TYPE: x"},
        {"x-: v", "X-: v"},
        {"a--b: v\r\nno colon\r\n\r\nc: d", "A--B: v\r\nC: d"},
        {"no colon", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeHeaderNames(c.in), c.out) << c.in;
    EXPECT_EQ(CapitalizeFirstLetter("abc"), "Abc");
    EXPECT_EQ(CapitalizeFirstLetter("1bc"), "1bc");
    EXPECT_EQ(TextAfterColon("Name:  v: w  "), "v: w");
    EXPECT_EQ(TextAfterColon("Name:\xA1\xA1v\xA1\xA1"), "v");  // full-width spaces trimmed too
    EXPECT_EQ(TextAfterColon("none"), "");
}

TEST(WinInetCookieLists, Merge) {
    const struct {
        const char* sent;
        const char* returned;
        const char* merged;
    } cases[] = {
        {"a=0; c=3;", "a=1; b=2", "a=1; b=2; c=3"},
        {"a=0; c=3", "a=deleted", "c=3"},
        {"a=0; a=9", "", "a=0"},
        {"", "b=2; b=2", "b=2"},
        {" x=1 ", "", "x=1"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        Text sent = c.sent;
        EXPECT_EQ(MergeCookieLists(sent, c.returned), c.merged) << c.sent << " | " << c.returned;
        EXPECT_EQ(sent, c.merged);
    }
    EXPECT_EQ(CookieName(" sid =1"), "sid");
    EXPECT_EQ(CookieName("flag"), "flag");
    EXPECT_TRUE(HasCookieName({"a=1", "Sid=2"}, "Sid"));
    EXPECT_FALSE(HasCookieName({"a=1", "Sid=2"}, "sid"));
}

TEST(WinInetItemLists, DuplicatesAndCharacters) {
    EXPECT_EQ(RemoveDuplicateItems("a; b; a; c; b", "; "), "a; b; c");
    EXPECT_EQ(RemoveDuplicateItems("", "; "), "");
    EXPECT_EQ(RemoveDuplicateItems("abcab\xD6\xD0\xD6\xD0"), "abc\xD6\xD0");

    std::vector<Text> items{"stale"};
    // A lead byte as the last byte is an item of its own; 0x80 is a single byte.
    EXPECT_EQ(SplitCharacters("a\r\n\xD6\xD0\x80z\x81", items), 6);
    EXPECT_EQ(items, (std::vector<Text>{"a", "\r\n", "\xD6\xD0", "\x80", "z", "\x81"}));
    EXPECT_EQ(FindItem({"a", "b", "a"}, "a"), 1);
    EXPECT_EQ(FindItem({"a", "b"}, "c"), -1);
}

}  // namespace
}  // namespace qinglan
