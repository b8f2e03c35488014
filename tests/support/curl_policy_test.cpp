// The rules that every libcurl transfer of the program follows, tried on each
// of the roads that make one: the web page fetch and the file download of the
// window runtime, the engine's request over the WinINet-style handles, and
// the session request of the cloud document and the providers. A reply
// beyond its limit fails the request without being read on; a guarded
// loopback port gets no request unless its guard confirms the connection; no
// scheme but HTTP and HTTPS is spoken; and a rule that libcurl refuses fails
// the request before anything is sent.
#include "platform/curl_policy.h"

#include <curl/options.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "helpers/curl_test_support.h"
#include "helpers/refused_curl_option.h"
#include "helpers/temp_folder.h"
#include "platform/web_fetch.h"
#include "support/net/curl_request.h"
#include "support/net/wininet_request.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using platform::kMebibyte;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// One road: its limit, and one request along it that gives the length of the
// body that came back (0 for the road's failure).
struct Road {
    const char* name;
    std::size_t limit;
    std::function<std::size_t(const std::string& url)> fetch;
};

std::vector<Road> Roads(const fs::path& folder) {
    return {
        {"web page", platform::kWebPageLimits.bodyBytes,
         [](const std::string& url) { return platform::FetchWebPage(url).size(); }},
        {"file download", platform::kFileDownloadLimits.bodyBytes,
         [folder](const std::string& url) -> std::size_t {
             const fs::path target = folder / "download";
             std::ofstream(target) << "old";
             if (platform::UrlDownloadToFile(url, Utf8ToGbk(target.string()))) return fs::file_size(target);
             EXPECT_EQ(FileText(target), "old");  // a failed download leaves the old file
             return 0;
         }},
        {"engine request", platform::kEngineRequestLimits.bodyBytes,
         [](const std::string& url) { return WinInetRequest(url, kHttpPost, "{}").size(); }},
        {"session request", platform::kSessionRequestLimits.bodyBytes,
         [](const std::string& url) { return CurlRequest(url).size(); }},
    };
}

// The requests that reached the server (a connection closed before any
// request leaves an empty record).
int RequestsArrived(const curltest::RawCaptureServer& server) {
    int count = 0;
    for (const std::string& request : server.Requests()) count += !request.empty();
    return count;
}

class CurlPolicyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }
    testing::TempFolder folder_;
};

TEST_F(CurlPolicyTest, AReplyBeyondItsLimitFailsTheRequestAndIsReadNoFurther) {
    for (const Road& road : Roads(folder_.Path())) {
        SCOPED_TRACE(road.name);
        curltest::EndlessBody endless;
        curltest::LoopbackServer<> server;
        const std::string whole(road.limit, 'w');
        server.Server().Get("/whole", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(whole, "application/octet-stream");
        });
        server.Server().Post("/whole", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(whole, "application/octet-stream");
        });
        const auto endlessReply = [&](const httplib::Request&, httplib::Response& res) { endless.Reply(res); };
        const auto announcedReply = [&](const httplib::Request&, httplib::Response& res) {
            endless.Reply(res, 1024 * kMebibyte);
        };
        server.Server().Get("/endless", endlessReply).Post("/endless", endlessReply);
        server.Server().Get("/announced", announcedReply).Post("/announced", announcedReply);
        server.Start();

        // A reply of exactly the limit comes back whole.
        EXPECT_EQ(road.fetch(server.Url("/whole")), road.limit);
        // A body that never ends: the client stops once it passes the limit.
        EXPECT_EQ(road.fetch(server.Url("/endless")), 0u);
        EXPECT_TRUE(endless.WaitUntilDropped());
        EXPECT_LT(endless.Sent(), road.limit + curltest::MostBytesInFlight());
        // One that announces more than the limit is refused before its body.
        const std::size_t before = endless.Sent();
        EXPECT_EQ(road.fetch(server.Url("/announced")), 0u);
        EXPECT_TRUE(endless.WaitUntilDropped());
        EXPECT_LT(endless.Sent() - before, curltest::MostBytesInFlight());
    }
}

TEST_F(CurlPolicyTest, HeaderLinesAreLimitedOverAWholeRedirectChain) {
    // Each reply of the chain brings 30 KB of header lines; the chain's pass
    // 256 KiB at the ninth, long before the 20 redirects a request may take.
    std::atomic<int> hops{0};
    curltest::LoopbackServer<> server;
    const auto hop = [&](const httplib::Request& req, httplib::Response& res) {
        ++hops;
        for (int i = 0; i < 30; ++i) res.set_header("X-Filler-" + std::to_string(i), std::string(1000, 'h'));
        res.set_redirect("/hop/" + std::to_string(std::stoi(req.matches[1]) + 1));
    };
    server.Server().Get(R"(/hop/(\d+))", hop);
    server.Server().Post(R"(/hop/(\d+))", hop);
    server.Start();
    for (const Road& road : Roads(folder_.Path())) {
        if (std::string(road.name) == "file download") continue;  // the same fetch as the web page
        SCOPED_TRACE(road.name);
        hops = 0;
        EXPECT_EQ(road.fetch(server.Url("/hop/0")), 0u);
        EXPECT_LE(hops, 9);
    }
}

// A libcurl that refuses any one of the rules (an older one lacks an option)
// carries no request on any road: nothing reaches the server, and the road
// fails, so no rule is dropped without a word.
TEST_F(CurlPolicyTest, ARuleThatLibcurlRefusesFailsTheTransferBeforeAnythingIsSent) {
    curltest::RawCaptureServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    const std::string url = server.Url("/refused");
    const CURLoption rules[] = {
        CURLOPT_NOSIGNAL,        CURLOPT_PROTOCOLS_STR,  CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_MAXREDIRS,
        CURLOPT_SSL_VERIFYPEER,  CURLOPT_SSL_VERIFYHOST, CURLOPT_CONNECTTIMEOUT_MS,   CURLOPT_TIMEOUT_MS,
        CURLOPT_LOW_SPEED_LIMIT, CURLOPT_LOW_SPEED_TIME, CURLOPT_MAXFILESIZE_LARGE,   CURLOPT_PREREQFUNCTION,
    };
    int arrived = 0;
    for (const Road& road : Roads(folder_.Path())) {
        SCOPED_TRACE(road.name);
        for (const CURLoption rule : rules) {
            SCOPED_TRACE(curl_easy_option_by_id(rule)->name);
            const curltest::RefusedCurlOption refused(rule);
            EXPECT_EQ(road.fetch(url), 0u);
            EXPECT_EQ(RequestsArrived(server), arrived) << "a request went out without the rule";
        }
        EXPECT_EQ(road.fetch(url), 2u) << "every rule in place";
        EXPECT_EQ(RequestsArrived(server), ++arrived);
    }
}

// Only HTTP and HTTPS are spoken: an address of another scheme, given or
// taken from a redirect, reaches nothing, neither a local file nor a server
// that another protocol would talk to.
TEST_F(CurlPolicyTest, NoSchemeButHttpAndHttpsIsFollowedGivenOrRedirectedTo) {
    const fs::path local = folder_.Path() / "local.txt";
    std::ofstream(local) << "a local file";
    curltest::RawCaptureServer other("");
    const std::string otherUrl = other.Url("");
    const std::string otherPlace = otherUrl.substr(otherUrl.find("://") + 3);  // 127.0.0.1:port
    const std::vector<std::string> elsewhere = {"file://" + local.string(), "dict://" + otherPlace + "/d:word",
                                                "gopher://" + otherPlace + "/1selector"};
    curltest::LoopbackServer<> server;
    const auto redirect = [&](const httplib::Request& req, httplib::Response& res) {
        res.set_redirect(elsewhere.at(std::stoul(req.matches[1])));
    };
    server.Server().Get(R"(/to/(\d+))", redirect).Post(R"(/to/(\d+))", redirect);
    server.Start();
    for (const Road& road : Roads(folder_.Path())) {
        SCOPED_TRACE(road.name);
        for (size_t i = 0; i < elsewhere.size(); ++i) {
            SCOPED_TRACE(elsewhere[i]);
            EXPECT_EQ(road.fetch(elsewhere[i]), 0u);
            EXPECT_EQ(road.fetch(server.Url("/to/" + std::to_string(i))), 0u) << "redirected";
        }
    }
    EXPECT_EQ(RequestsArrived(other), 0) << "another protocol was spoken";
}

TEST_F(CurlPolicyTest, AGuardedLoopbackPortGetsNoRequestUnlessItsGuardConfirms) {
    curltest::RawCaptureServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    const std::string url = server.Url("/guarded");
    const int port = std::stoi(url.substr(url.rfind(':') + 1));
    bool confirm = false;
    platform::LoopbackConnection asked;
    platform::GuardLoopbackPort(port, [&](const platform::LoopbackConnection& connection) {
        asked = connection;
        return confirm;
    });
    int arrived = 0;
    for (const Road& road : Roads(folder_.Path())) {
        SCOPED_TRACE(road.name);
        asked = {};
        confirm = false;
        EXPECT_EQ(road.fetch(url), 0u);
        EXPECT_EQ(asked.serverPort, port);  // asked for the connection made
        EXPECT_EQ(asked.serverAddress, "127.0.0.1");
        EXPECT_GT(asked.clientPort, 0);
        EXPECT_NE(asked.clientPort, port);
        EXPECT_EQ(asked.clientAddress, "127.0.0.1");
        EXPECT_EQ(RequestsArrived(server), arrived) << "a request went out on a connection the guard refused";
        confirm = true;
        EXPECT_EQ(road.fetch(url), 2u);
        EXPECT_EQ(RequestsArrived(server), ++arrived);
    }
    platform::GuardLoopbackPort(port, nullptr);
    EXPECT_EQ(platform::FetchWebPage(url).size(), 2u);
}

}  // namespace
}  // namespace qinglan
