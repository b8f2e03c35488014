// The start-up against a cloud-document service whose reply never ends: the
// start-up worker stops reading it at the limit of a session request, takes
// the failed fetch as a document without values, and the main window shows.
#include <gtest/gtest.h>

#include "app/common/program_values.h"
#include "app/startup/config_unscrambling.h"
#include "app/startup/program_entry.h"
#include "app/ui/main_window.h"
#include "helpers/curl_test_support.h"
#include "helpers/program_startup_fixture.h"
#include "helpers/test_configuration.h"
#include "platform/curl_policy.h"
#include "platform/runtime/program.h"

namespace qinglan {
namespace {

class DocumentReplyLimitTest : public testing::ProgramStartupTest {};

TEST_F(DocumentReplyLimitTest, ADocumentThatNeverEndsIsCutAtItsLimitAndStartUpGoesOn) {
    curltest::EndlessBody endless;
    curltest::LoopbackServer<> service;
    service.Server().Get("/dop-api/opendoc",
                         [&](const httplib::Request&, httplib::Response& response) { endless.Reply(response); });
    service.Start();
    testing::SetEndpoint("tencent_docs", service.Url(""));
    Configure("云端测试", "客户端.7z", ScrambleConfigValue("DOC", ConfigKeyText()), "", "腾讯文档id");

    LoadMainWindow();
    EXPECT_TRUE(endless.WaitUntilDropped());
    EXPECT_LT(endless.Sent(), platform::kSessionRequestLimits.bodyBytes + curltest::MostBytesInFlight());
    // The document gave nothing, as one that cannot be fetched.
    EXPECT_EQ(CloudConfig.ProviderName, "");
    EXPECT_EQ(CloudConfig.ShareAddress, "");
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(MainWindow().Window()->isVisible());
    EXPECT_FALSE(platform::IsProgramEnding());
}

}  // namespace
}  // namespace qinglan
