/*
 * Tests that ApplyCloudDocumentPage cuts each setting out of a GBK page into the shared
 * CloudConfig, and that FetchCloudDocumentStage picks its service by document kind. CloudFetchTest
 * runs a loopback HTTP server, points both service endpoints at it and records every request path
 * with its parameters, so a test can see which request was made. The server replies with UTF-8
 * text, which the stage must convert. Because CloudConfig and StartupConfig are globals that
 * persist between tests, each test resets or overwrites what it checks.
 */
#include "app/startup/cloud_document.h"

#include <gtest/gtest.h>

#include <mutex>

#include "app/common/program_values.h"
#include "app/startup/cloud_stages.h"
#include "base/gbk.h"
#include "helpers/curl_test_support.h"
#include "helpers/test_configuration.h"

namespace qinglan {
namespace {

TEST(CloudDocument, FieldsAreCutFromAnywhereInThePage) {
    CloudConfig = {};
    ApplyCloudDocumentPage(
        Gbk("{\"text\":\"标题 网盘名称：【直连】 网盘名称：【飞书】 分享地址：【http://h/a?x=1&amp;y=2】"
            "img：【 默认】Bgm：【http://m/a.mp3?a=1&amp;b=2】主程序名称:【game】文件夹名称：【bin&amp;x】"
            "公告内容：【第一句。第二句。】公告自动展开：【是的】提示删除安装包：【是】\"}"));
    // value is a reference into CloudConfig, so each row reads the field exactly as
    // ApplyCloudDocumentPage left it.
    const struct {
        const char* name;
        const Text& value;
        Text expected;
    } cases[] = {
        {"the first occurrence wins", CloudConfig.ProviderName, Gbk("直连")},
        {"no &amp; replacement in the share address", CloudConfig.ShareAddress, "http://h/a?x=1&amp;y=2"},
        {"a blank before 默认 stays", CloudConfig.BackgroundImageSetting, Gbk(" 默认")},
        {"&amp; replaced in the music address", CloudConfig.BackgroundMusicSetting, "http://m/a.mp3?a=1&b=2"},
        {"an ASCII colon is no field", CloudConfig.MainProgramName, ""},
        {"&amp; replaced in the folder", CloudConfig.ProgramFolderName, "bin&x"},
        {"sentence ends become line ends", CloudConfig.AnnouncementText, Gbk("第一句\r\n第二句\r\n")},
        {"yes/no values as written", CloudConfig.AnnouncementAutoOpen, Gbk("是的")},
        {"delete prompt", CloudConfig.AskDeletePackage, Gbk("是")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, c.expected) << c.name;
}

TEST(CloudDocument, EveryValueIsReplacedEvenByAnEmptyOne) {
    CloudConfig.ProviderName = "old";
    CloudConfig.AnnouncementText = "old";
    // The field's start is present but no value can be cut from it. The test expects the earlier
    // values to be overwritten with empty text, not kept.
    ApplyCloudDocumentPage(Gbk("网盘名称：【钛盘"));  // no closing bracket
    EXPECT_EQ(CloudConfig.ProviderName, "");
    EXPECT_EQ(CloudConfig.AnnouncementText, "");
}

TEST(CloudDocument, ReplacementsNeverMatchInsideADoubleByteCharacter) {
    // 。 is A1 A3 in GBK; in 啊￥ (B0 A1, A3 A4) those two bytes straddle the characters.
    const Text tricky = "\xB0\xA1\xA3\xA4";
    ApplyCloudDocumentPage(Gbk("公告内容：【") + tricky + Gbk("】"));
    // The unchanged result shows the replacement steps through whole characters; a plain byte
    // search would find A1 A3 here and break the text.
    EXPECT_EQ(CloudConfig.AnnouncementText, tricky);
}

class CloudFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        curltest::EnsureCurlGlobalInit();
        server_.Server().Get(R"(.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            // Each request is recorded as its path, then "?" if it has parameters, then
            // name=value; per parameter. For example: /dop-api/opendoc?id=DOC1;normal=1;. httplib
            // keeps parameters in a sorted map, so "id" comes before "normal".
            paths_.push_back(request.path + (request.params.empty() ? "" : "?"));
            for (const auto& [k, v] : request.params) paths_.back() += k + "=" + v + ";";
            response.set_content("网盘名称：【直连】分享地址：【http://x/p.7z】", "text/plain; charset=utf-8");
        });
        server_.Start();
        // Both services point at the same server, so the recorded path alone shows which service
        // the stage chose.
        testing::SetEndpoint("tencent_docs", server_.Url(""));
        testing::SetEndpoint("shimo", server_.Url(""));
    }
    std::vector<std::string> Paths() {
        std::lock_guard lock(mutex_);
        return paths_;
    }
    curltest::LoopbackServer<> server_;
    std::mutex mutex_;
    std::vector<std::string> paths_;
};

TEST_F(CloudFetchTest, DocumentKindChoosesTheService) {
    const struct {
        const char* kind;
        std::string expectedPath;
    } cases[] = {
        {"腾讯文档id", "/dop-api/opendoc?id=DOC1;normal=1;"},
        {"石墨文档", "/docs/DOC1"},
        {"", "/docs/DOC1"},
        {"腾讯文档ID", "/docs/DOC1"},
    };
    for (const auto& c : cases) {
        CloudConfig = {};
        StartupConfig.DocumentKind = Gbk(c.kind);
        StartupConfig.DocumentId = "DOC1";
        FetchCloudDocumentStage();
        // ASSERT stops the test before back() could be called on an empty vector.
        ASSERT_FALSE(Paths().empty());
        EXPECT_EQ(Paths().back(), c.expectedPath) << c.kind;
        EXPECT_EQ(CloudConfig.ProviderName, Gbk("直连")) << "the reply is converted from UTF-8";
        EXPECT_EQ(CloudConfig.ShareAddress, "http://x/p.7z");
    }
}

TEST(CloudDocument, AServiceThatCannotBeReachedGivesEmptyValues) {
    curltest::EnsureCurlGlobalInit();
    // Nothing listens on this port, so the request fails and the stage must still clear the old
    // value.
    testing::SetEndpoint("shimo", "http://127.0.0.1:" + std::to_string(curltest::UnusedLoopbackPort()));
    CloudConfig.ProviderName = "old";
    FetchShimoConfig("x");
    EXPECT_EQ(CloudConfig.ProviderName, "");
}

}  // namespace
}  // namespace qinglan
