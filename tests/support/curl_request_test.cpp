/*
 * Exercises CurlRequest against loopback servers. One kind of server records each request's raw
 * bytes and answers with a single fixed reply; the other is an httplib server whose routes record
 * what they saw in Seen. The tests pin down which header lines CurlRequest adds and in what order,
 * and how the caller's header text is completed and written back through its pointer. They also
 * cover cookie text sent without blanks and returned as changed by Set-Cookie lines across
 * redirects, and the handling of methods, gzip bodies, error pages, unreachable hosts and an HTTPS
 * certificate that cannot be verified.
 */
#include "support/net/curl_request.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <mutex>

#include "helpers/curl_test_support.h"

namespace qinglan {
namespace {

using curltest::LoopbackServer;
using curltest::RawCaptureServer;

// The User-Agent line that completion adds when the caller gives none, compared as a whole line.
const char kUserAgent[] = "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:88.0) Gecko/20100101 Firefox/88.0";
// Connection: close ends each exchange after the two body bytes.
const char kOkReply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

Text BodyOf(const ByteArray& bytes) { return Text(bytes.begin(), bytes.end()); }

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The lines whose name is one of the completed ones, in the order sent.
std::vector<std::string> CompletedLines(const std::vector<std::string>& lines) {
    std::vector<std::string> picked;
    for (const std::string& line : lines) {
        // The name is the text before the first ':', matched by exact letter case, so a caller's
        // lower-case "accept" line is not picked.
        const std::string name = line.substr(0, line.find(':'));
        if (name == "Accept" || name == "Referer" || name == "Accept-Language" || name == "User-Agent" ||
            name == "Content-Type")
            picked.push_back(line);
    }
    return picked;
}

std::string Gzip(const std::string& plain) {
    z_stream stream{};
    // Window bits 15 + 16 make zlib write a gzip wrapper rather than a bare zlib stream, as the
    // Content-Encoding: gzip reply needs.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the largest output this input can make, so a single Z_FINISH call writes the
    // whole stream.
    std::string packed(deflateBound(&stream, plain.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    // Cut to the bytes actually written.
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// What the httplib routes saw, for the assertions after the request.
struct Seen {
    // Route handlers run on the server's threads while the test thread reads, so every access goes
    // through the mutex.
    std::mutex mutex;
    std::vector<std::string> entries;
    void Add(std::string entry) {
        std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }
    std::vector<std::string> All() {
        std::lock_guard lock(mutex);
        // Returns a copy, so the caller reads it outside the lock.
        return entries;
    }
};

class CurlRequestTest : public testing::Test {
protected:
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }
};

TEST_F(CurlRequestTest, GetSendsTheFourCompletedLinesInOrderAndWritesThemBack) {
    RawCaptureServer server(kOkReply);
    const Text url = server.Url("/page?x=1");
    Text headers;
    // headers points at empty text, so completion fills it and writes back the lines it added.
    const ByteArray body = CurlRequest(url, {.headers = &headers});
    EXPECT_EQ(BodyOf(body), "ok");

    // The written-back text begins with CR LF after the empty input, and a GET gets no
    // Content-Type line.
    const Text expected = "\r\nAccept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn\r\n" + kUserAgent;
    EXPECT_EQ(headers, expected);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 checks that the request starts with this request line.
    EXPECT_EQ(requests[0].rfind("GET /page?x=1 HTTP/1.1\r\n", 0), 0u);
    const auto lines = curltest::RequestHeaderLines(requests[0]);
    EXPECT_EQ(CompletedLines(lines),
              (std::vector<std::string>{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent}));
    // Accept-Encoding is not among the completed lines, but it must offer gzip.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Accept-Encoding:", 0) == 0 && line.find("gzip") != std::string::npos;
    }));
}

TEST_F(CurlRequestTest, PostAddsTheFormContentTypeAndSendsTheBody) {
    RawCaptureServer server(kOkReply);
    const Text url = server.Url("/form");
    // Method 1 is POST, as the request line below shows.
    CurlRequest(url, {.method = 1, .body = Text("a=1&b=%E4")});

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /form HTTP/1.1\r\n", 0), 0u);
    const auto lines = curltest::RequestHeaderLines(requests[0]);
    EXPECT_EQ(CompletedLines(lines),
              (std::vector<std::string>{"Accept: */*", "Referer: " + url, "Accept-Language: zh-cn", kUserAgent,
                                        "Content-Type: application/x-www-form-urlencoded"}));
    // "a=1&b=%E4" is 9 bytes and is sent as written, with no further encoding.
    EXPECT_TRUE(HasLine(lines, "Content-Length: 9"));
    EXPECT_EQ(curltest::RequestBody(requests[0]), "a=1&b=%E4");
}

TEST_F(CurlRequestTest, CallersOwnLinesAreKeptAndNamesFoundInAnyCase) {
    RawCaptureServer server(kOkReply);
    const Text first = server.Url("/one");
    Text headers = "accept: text/html\r\nUser-Agent: mine\r\n\r\nX-Extra: 1";
    CurlRequest(first, {.method = 1, .body = Text("x=1"), .headers = &headers});

    // The caller's lines are kept and the empty one dropped. accept and User-Agent are found
    // whatever their letter case, so no second copy is added, and Referer, Accept-Language and
    // Content-Type are added after them.
    const Text completed = "accept: text/html\r\nUser-Agent: mine\r\nX-Extra: 1\r\nReferer: " + first +
                           "\r\nAccept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded";
    EXPECT_EQ(headers, completed);
    // A second request with the same variable finds every name present.
    CurlRequest(server.Url("/two"), {.method = 1, .body = Text("x=2"), .headers = &headers});
    EXPECT_EQ(headers, completed);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        const auto lines = curltest::RequestHeaderLines(request);
        // Both requests carry the first URL as Referer, because that line is now part of the
        // caller's text.
        EXPECT_EQ(CompletedLines(lines),
                  (std::vector<std::string>{"User-Agent: mine", "Referer: " + first, "Accept-Language: zh-cn",
                                            "Content-Type: application/x-www-form-urlencoded"}));
        EXPECT_TRUE(HasLine(lines, "accept: text/html"));
        EXPECT_TRUE(HasLine(lines, "X-Extra: 1"));
    }
}

TEST_F(CurlRequestTest, WithoutCompletionTheLinesGoOutAsWrittenLessTheEmptyOnes) {
    RawCaptureServer server(kOkReply);
    Text headers = "X-A: 1\r\n\r\nX-B: 2";
    // With completeHeaders false only the caller's lines go out, with the empty line removed.
    CurlRequest(server.Url("/raw"), {.headers = &headers, .completeHeaders = false});
    EXPECT_EQ(headers, "X-A: 1\r\nX-B: 2");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto lines = curltest::RequestHeaderLines(requests[0]);
    EXPECT_TRUE(HasLine(lines, "X-A: 1"));
    EXPECT_TRUE(HasLine(lines, "X-B: 2"));
    for (const auto& line : lines) {
        EXPECT_NE(line.rfind("Referer:", 0), 0u) << line;
        EXPECT_NE(line.rfind("User-Agent:", 0), 0u) << line;
        EXPECT_NE(line.rfind("Accept-Language:", 0), 0u) << line;
    }
}

// Routes shared by the cookie, redirect, method and gzip tests; each one that matters records what
// it received in seen_.
class CurlRequestServerTest : public CurlRequestTest {
protected:
    void SetUp() override {
        auto& s = server_.Server();
        s.Get("/cookies", [this](const httplib::Request& req, httplib::Response& res) {
            seen_.Add("cookie:" + req.get_header_value("Cookie"));
            res.set_header("Set-Cookie", "c=3; Path=/");
            // Two Set-Cookie lines: the first adds c, and the empty value of the second removes a.
            res.set_header("Set-Cookie", "a=; Max-Age=0");
            res.set_content("cookies", "text/plain");
        });
        s.Get("/plain",
              [](const httplib::Request&, httplib::Response& res) { res.set_content("plain", "text/plain"); });
        s.Get("/start", [this](const httplib::Request& req, httplib::Response& res) {
            seen_.Add("start cookie:" + req.get_header_value("Cookie"));
            // A 302 that also sets sid, so the tests can see what happens to a cookie set partway
            // through the chain.
            res.status = 302;
            res.set_header("Location", "/final");
            res.set_header("Set-Cookie", "sid=9");
            res.set_content("moved", "text/plain");
        });
        s.Get("/final", [this](const httplib::Request& req, httplib::Response& res) {
            seen_.Add("final cookie:" + req.get_header_value("Cookie"));
            res.set_header("Set-Cookie", "sid=10; HttpOnly");
            res.set_content("final", "text/plain");
        });
        s.Put("/put", [this](const httplib::Request& req, httplib::Response& res) {
            seen_.Add(req.method + " body:[" + req.body + "]");
            res.set_content("put", "text/plain");
        });
        s.Get("/method", [this](const httplib::Request& req, httplib::Response& res) {
            seen_.Add(req.method + " body:[" + req.body + "]");
            res.set_content("method", "text/plain");
        });
        s.Get("/gz", [this](const httplib::Request& req, httplib::Response& res) {
            seen_.Add("accept-encoding:" + req.get_header_value("Accept-Encoding"));
            res.set_header("Content-Encoding", "gzip");
            res.set_content(Gzip(plain_), "application/octet-stream");
        });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("not here", "text/plain");
        });
        server_.Start();
    }

    LoopbackServer<> server_;
    Seen seen_;
    // 20000 repeated bytes pack into a much smaller gzip body, and the trailing "end" shows that
    // the tail was decoded.
    std::string plain_ = std::string(20000, 'z') + "end";
};

TEST_F(CurlRequestServerTest, CookiesGoOutWithoutBlanksAndComeBackChangedByTheReply) {
    // Starts as "stale" to show that the returned text is replaced, not appended to.
    Text returned = "stale";
    Text raw;
    const ByteArray body =
        CurlRequest(server_.Url("/cookies"),
                    {.cookies = Text("a=1; b = 2"), .cookiesReturned = &returned, .responseHeaders = &raw});
    EXPECT_EQ(BodyOf(body), "cookies");
    // The blank in "b = 2" is removed before sending.
    EXPECT_EQ(seen_.All(), (std::vector<std::string>{"cookie:a=1; b=2"}));
    // a is removed by its empty value, c is added and b stays.
    EXPECT_EQ(returned, "b=2; c=3");
    EXPECT_NE(raw.find("Set-Cookie: c=3; Path=/\r\n"), Text::npos);

    CurlRequest(server_.Url("/plain"), {.cookiesReturned = &returned});
    // With no cookies sent and none set, the returned text ends up empty.
    EXPECT_EQ(returned, "");
}

TEST_F(CurlRequestServerTest, ACookieSetOnARedirectIsReplacedByTheFinalReply) {
    Text returned;
    Text raw;
    const ByteArray body = CurlRequest(server_.Url("/start"),
                                       {.cookies = Text("a=1"), .cookiesReturned = &returned, .responseHeaders = &raw});
    EXPECT_EQ(BodyOf(body), "final");
    // sid=9 from the 302 is replaced by sid=10 from the final reply, and the HttpOnly attribute is
    // not kept.
    EXPECT_EQ(returned, "a=1; sid=10");
    // The cookie text set before the transfer goes with every request of the chain.
    EXPECT_EQ(seen_.All(), (std::vector<std::string>{"start cookie:a=1", "final cookie:a=1"}));
    // The headers of both replies are kept, the redirect's first.
    EXPECT_LT(raw.find("HTTP/1.1 302"), raw.find("HTTP/1.1 200"));
}

TEST_F(CurlRequestServerTest, NoRedirectReturnsTheRedirectReplyWithItsLocation) {
    Text raw;
    Text returned;
    const ByteArray body =
        CurlRequest(server_.Url("/start"), {.cookiesReturned = &returned, .responseHeaders = &raw, .noRedirect = true});
    EXPECT_EQ(BodyOf(body), "moved");
    EXPECT_NE(raw.find("Location: /final\r\n"), Text::npos);
    // The cookie set by the 302 is returned, since that reply is the last one.
    EXPECT_EQ(returned, "sid=9");
    EXPECT_EQ(seen_.All().size(), 1u);
}

TEST_F(CurlRequestServerTest, PutSendsNoBodyAndAnUnknownMethodGoesOutAsGet) {
    // Method 3 goes out as PUT with no body; method 2 goes out as GET.
    EXPECT_EQ(BodyOf(CurlRequest(server_.Url("/put"), {.method = 3})), "put");
    EXPECT_EQ(BodyOf(CurlRequest(server_.Url("/method"), {.method = 2})), "method");
    EXPECT_EQ(seen_.All(), (std::vector<std::string>{"PUT body:[]", "GET body:[]"}));
}

TEST_F(CurlRequestServerTest, GzipRepliesAreDecodedAndErrorPagesReturned) {
    Text raw;
    EXPECT_EQ(BodyOf(CurlRequest(server_.Url("/gz"), {.responseHeaders = &raw})), plain_);
    EXPECT_NE(raw.find("Content-Encoding: gzip"), Text::npos);
    ASSERT_EQ(seen_.All().size(), 1u);
    EXPECT_NE(seen_.All()[0].find("gzip"), std::string::npos);

    // A 404 still returns its body, and raw now starts with this reply's status line instead of
    // the earlier headers.
    EXPECT_EQ(BodyOf(CurlRequest(server_.Url("/missing"), {.responseHeaders = &raw})), "not here");
    EXPECT_EQ(raw.rfind("HTTP/1.1 404", 0), 0u);
}

TEST_F(CurlRequestTest, AnUnreachableServerGivesNothingButTheCookiesSent) {
    Text returned;
    Text raw = "stale";
    // Nothing listens on this port, so the connection fails.
    const Text url = "http://127.0.0.1:" + std::to_string(curltest::UnusedLoopbackPort()) + "/";
    EXPECT_TRUE(
        CurlRequest(url, {.cookies = Text(" x=1;y = 2 "), .cookiesReturned = &returned, .responseHeaders = &raw})
            .empty());
    // Even on failure the returned cookies are the sent ones with blanks removed: " x=1;y = 2 "
    // becomes "x=1; y=2".
    EXPECT_EQ(returned, "x=1; y=2");
    // The stale header text is cleared.
    EXPECT_EQ(raw, "");
}

// libcurl write callback: it appends size*count bytes to the std::string and reports all of them
// taken, since a smaller count would stop the transfer.
size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

TEST_F(CurlRequestTest, ASelfSignedHttpsServerIsRefused) {
    curltest::SelfSignedIdentity identity;
    LoopbackServer<httplib::SSLServer> server(identity.cert, identity.key);
    ASSERT_TRUE(server.Server().is_valid());
    server.Server().Get("/", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "planted=1");
        res.set_content("replaced document", "text/plain");
    });
    server.Start();
    const std::string url = server.Url("/", "https");

    // The server does answer a client that checks nothing ...
    std::string unchecked;
    // A plain libcurl handle with both checks turned off shows that the server is up and would
    // hand over its cookie and body.
    CURL* handle = curl_easy_init();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &unchecked);
    curl_easy_perform(handle);
    curl_easy_cleanup(handle);
    ASSERT_EQ(unchecked, "replaced document");

    // ... but the request verifies the peer and takes nothing from it.
    Text returned;
    Text raw;
    // CurlRequest verifies the peer, so the self-signed certificate fails the handshake and
    // neither the planted cookie nor any header comes back.
    EXPECT_TRUE(CurlRequest(url, {.cookiesReturned = &returned, .responseHeaders = &raw}).empty());
    EXPECT_EQ(returned, "");
    EXPECT_EQ(raw, "");
}

}  // namespace
}  // namespace qinglan
