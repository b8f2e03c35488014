#include <gtest/gtest.h>

#include "helpers/provider_fakes.h"
#include "helpers/test_configuration.h"
#include "resolvers/resolvers.h"

namespace qinglan {
namespace {

using testing::TaiPanFake;

class TaiPanResolver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { curltest::EnsureCurlGlobalInit(); }
};

TEST_F(TaiPanResolver, ChallengeTokenAndDownloadRequests) {
    TaiPanFake api;
    // Only the challenge reply is decoded before parsing: its "%41" becomes
    // "A", while the token keeps its "%41" and goes out as it came.
    api.answers["challenge"] = R"({"status":1,"data":"%41 b_c~'()*-.\u4e2d"})";
    api.answers["token"] = R"({"status":1,"data":"tk%41"})";
    api.answers["download_req"] = R"({"status":1,"data":"https:\/\/dl.tmp.test\/f\/abc?sign=1"})";

    EXPECT_EQ(ResolveTaiPanLink("https://tmp.link/f/ukey123"), "https://dl.tmp.test/f/abc?sign=1");

    const char kCaptcha[] = "A+b%5Fc%7E'()*-.%D6%D0";  // 中 as its GBK bytes
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 3u);
    const std::pair<const char*, std::string> expected[] = {
        {"/tp/api_v2/token", "action=challenge"},
        {"/tp/api_v2/token", std::string("action=token&captcha=") + kCaptcha + "&token="},
        {"/tp/api_v2/file", std::string("action=download_req&ukey=ukey123&token=tk%41&captcha=") + kCaptcha},
    };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].method, "POST") << i;
        EXPECT_EQ(requests[i].target, expected[i].first) << i;
        EXPECT_EQ(requests[i].body, expected[i].second) << i;
        EXPECT_EQ(requests[i].Header("Content-Type"), "application/x-www-form-urlencoded") << i;
        EXPECT_EQ(requests[i].Header("Cookie"), "") << i;
    }
}

TEST_F(TaiPanResolver, FailedStepsLeaveEmptyValuesInTheLaterBodies) {
    TaiPanFake api;
    api.answers["download_req"] = R"({"status":0,"data":{"reason":"no token"}})";
    // A share address that ends in "/" gives an empty ukey; "data" holding an
    // object comes back in the document's text form of an object.
    EXPECT_EQ(ResolveTaiPanLink("https://tmp.link/f/"), "[object Object]");
    const auto requests = api.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].body, "action=token&captcha=&token=");
    EXPECT_EQ(requests[2].body, "action=download_req&ukey=&token=&captcha=");

    api.answers.clear();
    EXPECT_EQ(ResolveTaiPanLink("https://tmp.link/f/k"), "");
}

}  // namespace
}  // namespace qinglan
