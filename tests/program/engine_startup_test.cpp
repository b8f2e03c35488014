// The whole start-up with the real engine: it starts on the program's own
// ports with the secret from the settings, and an engine that cannot start
// ends the program the way the user is told.
#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_launch.h"
#include "app/startup/loading_window.h"
#include "app/startup/program_entry.h"
#include "base/gbk.h"
#include "helpers/engine_test_support.h"
#include "helpers/program_startup_fixture.h"
#include "helpers/temp_folder.h"
#include "helpers/test_configuration.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;

class EngineStartupTest : public testing::ProgramStartupTest {
protected:
    void SetUp() override {
        ProgramStartupTest::SetUp();
        fs::create_directories(home_.Path() / "datatemp");
        Configure("测试下载器", "", "", "http://127.0.0.1:9/page", "腾讯文档id");
    }
};

TEST_F(EngineStartupTest, EngineStartsOnTheProgramsPortsWithTheSecretFromTheSettings) {
    ASSERT_TRUE(platform::WriteIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"), "5150"));
    LoadMainWindow();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(endCode_, -1);
    EXPECT_FALSE(LoadingWindow().Exists());
    EXPECT_EQ(EngineRpcClient.RpcPort, "7022");
    EXPECT_EQ(EngineRpcClient.RpcSecret, "5150");
    EXPECT_TRUE(GetEngineVersion());
}

TEST_F(EngineStartupTest, EngineThatCannotStartEndsTheProgram) {
    // A damaged archive is never written again, so no engine is unpacked.
    ASSERT_TRUE(platform::WriteFileBytes(WorkingFolderFile("Aria2.zip"), TextToBytes("not a zip archive")));
    LoadMainWindow();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], Gbk("提示") + "|" + Gbk("下载引擎加载失败请重试"));
    EXPECT_EQ(opened_, std::vector<Text>{"http://127.0.0.1:9/page"});
    EXPECT_EQ(endCode_, 0);
    EXPECT_FALSE(fs::exists(home_.Path() / "datatemp"));  // the next start writes the archive anew
}

}  // namespace
}  // namespace qinglan
