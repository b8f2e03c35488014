/*
 * Tests several resolvers that each turn a share address into a download address, plus the random
 * helpers RandomInRange and RandomDigitText. Every resolver that sends a request runs against a
 * loopback fake that records what arrived, and Pixeldrain sends none. Tests set the globals
 * CloudConfig.ShareAddress and DownloadTask.ProviderCookies, and the fixture's TearDown clears
 * both so one test's values cannot reach the next. NobodyListens gives an address where no server
 * answers, for the failed-connection cases. HttpProxyForTest sends plain-HTTP requests through a
 * fake by way of http_proxy for as long as it lives.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "app/common/program_values.h"
#include "base/gbk.h"
#include "helpers/fake_provider.h"
#include "helpers/provider_fakes.h"
#include "helpers/test_configuration.h"
#include "resolvers/random_digits.h"
#include "resolvers/resolvers.h"

namespace qinglan {
namespace {

using ::testing::Contains;
using ::testing::Not;
using testing::FakeProvider;

// The exact header line the Chaoxing request must carry.
const char kDefaultUserAgent[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:88.0) Gecko/20100101 Firefox/88.0";

class SimpleResolvers : public ::testing::Test {
protected:
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }
    // Both globals are written by resolvers or tests, so they are reset after each test.
    void TearDown() override {
        CloudConfig.ShareAddress.clear();
        DownloadTask.ProviderCookies.clear();
    }
    // Built from an unused loopback port, so connecting is expected to fail and the resolver's
    // failure path runs.
    static std::string NobodyListens() { return "http://127.0.0.1:" + std::to_string(curltest::UnusedLoopbackPort()); }
};

TEST(RandomInRange, StaysInItsRange) {
    // Many draws make a value outside the range likely to show up.
    for (int i = 0; i < 2000; ++i) {
        const int small = RandomInRange(1, 5);
        EXPECT_GE(small, 1);
        EXPECT_LE(small, 5);
        const int wide = RandomInRange(0, 0);  // a max of 0 stands for 2147483647
        EXPECT_GE(wide, 0);
        // Even with that wide max, every draw is expected to fall within 0 to 32767.
        EXPECT_LE(wide, 32767);
    }
    // A min above the max gives back the min.
    EXPECT_EQ(RandomInRange(7, 3), 7);
}

TEST(RandomDigitText, CountAndKind) {
    EXPECT_EQ(RandomDigitText(0), "");
    // A zero or negative count gives empty text whatever the kind.
    EXPECT_EQ(RandomDigitText(-3, 1), "");
    std::set<char> any, odd, even;
    for (int i = 0; i < 200; ++i) {
        const Text digits = RandomDigitText(9);
        ASSERT_EQ(digits.size(), 9u);
        any.insert(digits.begin(), digits.end());
        // Kind 1 gives only odd digits and kind 7 only even ones, as the sets below require.
        for (char c : RandomDigitText(5, 1)) odd.insert(c);
        for (char c : RandomDigitText(5, 7)) even.insert(c);
    }
    // Over 200 nine-digit draws, every digit is expected to appear.
    EXPECT_EQ(any, (std::set<char>{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'}));
    EXPECT_EQ(odd, (std::set<char>{'1', '3', '5', '7', '9'}));
    EXPECT_EQ(even, (std::set<char>{'0', '2', '4', '6', '8'}));
}

TEST_F(SimpleResolvers, ChaoxingYunReadsTheRedirectLocation) {
    testing::ChaoxingYunFake provider;
    provider.location = "https://d0.chaoxing.test/file/975?x=1";

    // The address comes from the Location header of the first reply.
    EXPECT_EQ(ResolveChaoxingYunLink("975"), "https://d0.chaoxing.test/file/975?x=1");
    // A header name in lower case, as over HTTP/2, is not found.
    provider.lowerCaseName = true;
    EXPECT_EQ(ResolveChaoxingYunLink("976"), "");

    const auto requests = provider.Requests();
    ASSERT_EQ(requests.size(), 2u);  // the redirect was not followed
    const auto& first = requests[0];
    EXPECT_EQ(first.method, "GET");
    // puid is nine random digits, so only its form is checked.
    EXPECT_TRUE(std::regex_match(first.target, std::regex(R"(/download/downloadfile\?fleid=975&puid=[0-9]{9})")))
        << first.target;
    EXPECT_EQ(first.Header("Cookie"), "");
    // The Referer is the request's own full address.
    EXPECT_EQ(first.Header("Referer"), provider.Url(first.target));
    EXPECT_EQ(first.Header("Accept"), "*/*");
    EXPECT_THAT(first.HeaderLines(), Contains(kDefaultUserAgent));

    // With the endpoint moved to a dead address, the resolver returns empty text.
    testing::SetEndpoint("chaoxing_pan", NobodyListens());
    EXPECT_EQ(ResolveChaoxingYunLink("975"), "");
}

TEST_F(SimpleResolvers, YunJiexiPutsToTheShareApiAndDecodesTheAmpersand) {
    testing::YunJiexiFake provider;
    const Text share = provider.Url("/s/Ab3x");
    CloudConfig.ShareAddress = share;

    const std::pair<std::string, Text> cases[] = {
        {R"({"code":0,"data":"http://cdn.test/f?x=1\u0026y=2\u0026z=3","msg":""})", "http://cdn.test/f?x=1&y=2&z=3"},
        {R"({"code": 0,"data":"http://cdn.test/f","msg":""})", ""},  // a blank after a colon
        {R"({"code":0,"data":"http://cdn.test/f","msg":"busy"})", ""},
        {R"({"code":0,"data":"a\/b","msg":""})", R"(a\/b)"},  // no other escape is decoded
    };
    // The same fake answers all four cases in turn, each with a different reply body.
    for (const auto& [body, expected] : cases) {
        provider.reply = body;
        EXPECT_EQ(ResolveYunJiexiLink(share), expected) << body;
    }
    const auto requests = provider.Requests();
    ASSERT_EQ(requests.size(), 4u);
    // One PUT with no body, to a path ending in the share's last segment.
    EXPECT_EQ(requests[0].method, "PUT");
    EXPECT_EQ(requests[0].target, "/api/v3/share/download/Ab3x");
    EXPECT_EQ(requests[0].body, "");
}

// Points libcurl's plain-HTTP proxy at a loopback server for one test, so a
// request to a host that is no real name reaches the test and not the net.
class HttpProxyForTest {
public:
    explicit HttpProxyForTest(const std::string& proxy) {
        // The value is overwritten, and both forms of no_proxy are removed so that no host
        // bypasses the proxy.
        setenv("http_proxy", proxy.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
    }
    // Only http_proxy is removed afterwards; no_proxy is not restored.
    ~HttpProxyForTest() { unsetenv("http_proxy"); }
};

TEST_F(SimpleResolvers, YunJiexiWithoutSharePathAsksAnAddressWithoutBase) {
    FakeProvider proxy([](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"code":0,"data":"x","msg":""})", "application/json");
    });
    HttpProxyForTest useProxy(proxy.Url(""));
    CloudConfig.ShareAddress = "https://yun.test/download/Ab3x";
    EXPECT_EQ(ResolveYunJiexiLink(CloudConfig.ShareAddress), "x");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "http://api/v3/share/download/Ab3x");
}

TEST_F(SimpleResolvers, FeishuVisitsTwiceWithTheFirstVisitsCookies) {
    testing::FeishuFake provider;
    const Text share = provider.Url("/file/boxcnShare");

    provider.page = testing::FeishuFake::PageFor("internal-api-space.feishu.test", "boxcnTok9");
    EXPECT_EQ(ResolveFeishuLink(share),
              "https://internal-api-space.feishu.test/space/api/box/stream/download/all/boxcnTok9");
    // The first visit's cookie is kept in DownloadTask.ProviderCookies.
    EXPECT_EQ(DownloadTask.ProviderCookies, "session=s1");

    provider.page = "<html>nothing here</html>";
    // A page without the host and token still gives the address, with both places left empty.
    EXPECT_EQ(ResolveFeishuLink(share), "https:///space/api/box/stream/download/all/");
    EXPECT_EQ(DownloadTask.ProviderCookies, "session=s1");

    const auto requests = provider.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].method, "GET");
        EXPECT_EQ(requests[i].target, "/file/boxcnShare");
        // Only the second visit of each resolve sends the cookie; the first visit of the second
        // resolve sends none, even though a cookie is stored.
        EXPECT_EQ(requests[i].Header("Cookie"), i % 2 ? "session=s1" : "") << i;
    }
}

TEST_F(SimpleResolvers, FeishuWithNoPageKeepsNoCookies) {
    // A stale cookie is replaced by the empty set from the failed visit.
    DownloadTask.ProviderCookies = "stale=1";
    EXPECT_EQ(ResolveFeishuLink(NobodyListens() + "/file/x"), "https:///space/api/box/stream/download/all/");
    EXPECT_EQ(DownloadTask.ProviderCookies, "");
}

TEST_F(SimpleResolvers, PixeldrainNeedsNoRequest) {
    testing::SetEndpoint("pixeldrain", "https://pixeldrain.test");
    EXPECT_EQ(ResolvePixeldrainLink("https://pixeldrain.test/u/abc"), "https://pixeldrain.test/api/file/abc?download");
    // No request is made: the id is cut from the share address, and an address without the
    // expected path gives an empty id.
    EXPECT_EQ(ResolvePixeldrainLink("abc"), "https://pixeldrain.test/api/file/?download");
}

TEST_F(SimpleResolvers, YifangYunFindsTheFileIdInAnyLetterCase) {
    testing::YifangYunFake provider;
    // Both "FILE_9" and "file_7" match in any letter case; the expected id 9 shows that the first
    // match is used and only its digits are kept.
    provider.page = R"(<div data-x="y"></div><script>var f = {"id":"FILE_9","n":"file_7"};</script>)";
    const Text share = provider.Url("/share/p/q/UNIQ42");
    // unique_name is the share address's last segment.
    EXPECT_EQ(ResolveYifangYunLink(share),
              provider.Url("/") + "apps/files/download?file_id=9&scenario=share&unique_name=UNIQ42");
    const auto requests = provider.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/share/p/q/UNIQ42");

    // Nothing to ask and nothing to cut: every part is empty.
    EXPECT_EQ(ResolveYifangYunLink("nowhere"), "apps/files/download?file_id=&scenario=share&unique_name=");
}

}  // namespace
}  // namespace qinglan
