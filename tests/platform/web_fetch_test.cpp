/*
 * Tests FetchWebPage and UrlDownloadToFile against a loopback HTTP server. Its routes serve a page
 * containing a zero byte, a redirect to that page, a 404 with a body, and a response cut short.
 * Each test gets a fresh output folder named after it. Fetching must give the exact body or empty
 * bytes. Downloading must replace the target only on success, leave nothing else behind and accept
 * a GBK path. Both must refuse an HTTPS server whose certificate does not verify.
 */
#include "platform/web_fetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/gbk.h"
#include "helpers/curl_test_support.h"

namespace qinglan::platform {
namespace {

namespace fs = std::filesystem;
using curltest::LoopbackServer;

// Opened in binary mode so the page's zero byte survives into the comparison.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

class WebFetchTest : public testing::Test {
protected:
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }

    void SetUp() override {
        auto& s = server_.Server();
        s.Get("/page", [](const httplib::Request&, httplib::Response& res) {
            // The explicit length of 11 keeps the embedded zero byte, which the C-string
            // constructor would drop, so the body must be handled as bytes throughout.
            res.set_content(std::string("<html>\0page", 11), "text/html");
        });
        // A fetch of /moved that matches /page shows that redirects are followed.
        s.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/page"); });
        s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("error page", "text/html");
        });
        s.Get("/cut", [](const httplib::Request&, httplib::Response& res) {
            // Announces more than it sends: the transfer ends incomplete.
            res.set_content_provider(1000, "application/octet-stream", [](size_t, size_t, httplib::DataSink& sink) {
                sink.write("partial", 7);
                // Returning false stops the provider after 7 of the 1000 announced bytes, so the
                // client receives a short body.
                return false;
            });
        });
        server_.Start();
        // The folder is removed and recreated so that later checks, such as the entry count, see
        // only what this test wrote.
        folder_ = fs::path(QINGLAN_TEST_OUTPUT_DIR) / "web_fetch" /
                  testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    LoopbackServer<> server_;
    fs::path folder_;
};

TEST_F(WebFetchTest, FetchGivesTheBodyOrEmptyBytesOnAnyFailure) {
    const ByteArray page = FetchWebPage(server_.Url("/page"));
    EXPECT_EQ(std::string(page.begin(), page.end()), std::string("<html>\0page", 11));
    const ByteArray moved = FetchWebPage(server_.Url("/moved"));
    EXPECT_EQ(moved, page);

    EXPECT_TRUE(FetchWebPage(server_.Url("/missing")).empty());
    EXPECT_TRUE(FetchWebPage(server_.Url("/cut")).empty());
    // A port with nothing listening gives a connection failure, and an empty URL fails as well;
    // both must give empty bytes.
    EXPECT_TRUE(FetchWebPage("http://127.0.0.1:" + std::to_string(curltest::UnusedLoopbackPort()) + "/").empty());
    EXPECT_TRUE(FetchWebPage("").empty());
}

TEST_F(WebFetchTest, DownloadReplacesTheFileOnlyWhenItSucceeds) {
    const fs::path target = folder_ / "\xE9\x9F\xB3\xE4\xB9\x90.bin";  // a Chinese file name
    // The path is passed as GBK. The UTF-8 file is replaced only if the download maps that path
    // back to the file system's name.
    const Text gbkPath = Utf8ToGbk(target.string());
    { std::ofstream(target, std::ios::binary) << "old content"; }

    const Text unreachable = "http://127.0.0.1:" + std::to_string(curltest::UnusedLoopbackPort()) + "/page";
    // A 404, a cut transfer and a refused connection must each leave the old content in place.
    for (const Text& failing : {server_.Url("/missing"), server_.Url("/cut"), unreachable}) {
        EXPECT_FALSE(UrlDownloadToFile(failing, gbkPath)) << failing;
        EXPECT_EQ(ReadFile(target), "old content") << failing;
    }

    EXPECT_TRUE(UrlDownloadToFile(server_.Url("/moved"), gbkPath));
    EXPECT_EQ(ReadFile(target), std::string("<html>\0page", 11));

    // Nothing but the target is left in the folder.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_)) ++entries;
    // One entry means no temporary or partial file from any download is left next to the target.
    EXPECT_EQ(entries, 1u);

    // A missing parent folder is not created, so the download fails.
    EXPECT_FALSE(UrlDownloadToFile(server_.Url("/page"), Utf8ToGbk((folder_ / "no-such-folder" / "f").string())));
}

TEST_F(WebFetchTest, AnUnverifiedHttpsServerIsRefused) {
    curltest::SelfSignedIdentity identity;
    // The server presents a self-signed certificate, which the client must not accept.
    LoopbackServer<httplib::SSLServer> tls(identity.cert, identity.key);
    ASSERT_TRUE(tls.Server().is_valid());
    tls.Server().Get(
        "/page", [](const httplib::Request&, httplib::Response& res) { res.set_content("replaced", "text/plain"); });
    tls.Start();
    const fs::path target = folder_ / "file";
    { std::ofstream(target) << "old content"; }
    EXPECT_TRUE(FetchWebPage(tls.Url("/page", "https")).empty());
    EXPECT_FALSE(UrlDownloadToFile(tls.Url("/page", "https"), Utf8ToGbk(target.string())));
    // The refused download leaves the existing file untouched.
    EXPECT_EQ(ReadFile(target), "old content");
}

}  // namespace
}  // namespace qinglan::platform
