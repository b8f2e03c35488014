// The whole start-up with the real engine: it starts on the program's own
// ports when they are free and on others when not, never takes another
// process for itself, survives a damaged engine archive, and an engine that
// cannot start ends the program the way the user is told.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <thread>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_launch.h"
#include "app/engine/engine_process.h"
#include "app/engine/engine_rpc_client.h"
#include "app/startup/engine_ahead.h"
#include "app/startup/loading_window.h"
#include "app/startup/program_entry.h"
#include "base/gbk.h"
#include "helpers/curl_test_support.h"
#include "helpers/engine_test_support.h"
#include "helpers/program_process.h"
#include "helpers/program_startup_fixture.h"
#include "helpers/temp_folder.h"
#include "helpers/test_configuration.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/loopback_ports.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

class EngineStartupTest : public testing::ProgramStartupTest {
protected:
    void SetUp() override {
        ProgramStartupTest::SetUp();
        fs::create_directories(home_.WorkingFolder());
        Configure("测试下载器", "", "", "http://127.0.0.1:9/page", "腾讯文档id");
    }
};

TEST_F(EngineStartupTest, EngineStartsOnTheProgramsPortsWithTheSecretFromTheSettings) {
    ASSERT_TRUE(testing::WaitForFreeTcpPort(7022, 10));
    ASSERT_TRUE(platform::WriteIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"), "5150"));
    LoadMainWindow();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(endCode_, -1);
    EXPECT_FALSE(LoadingWindow().Exists());
    EXPECT_EQ(EngineRpcClient.RpcPort, "7022");
    EXPECT_EQ(EngineRpcClient.RpcSecret, "5150");
    EXPECT_TRUE(GetEngineVersion());

    // The working folder is the user's alone, and the secret's file is gone.
    const fs::path folder = home_.WorkingFolder();
    EXPECT_EQ(Mode(folder), 0700u);
    for (const auto& entry : fs::directory_iterator(folder)) {
        EXPECT_EQ(Mode(entry.path()), entry.path().filename() == "aria2c" ? 0700u : 0600u) << entry.path();
        EXPECT_NE(entry.path().filename().string().rfind("aria2.run", 0), 0u) << entry.path();
    }
}

// The start begun with the program (unpacking and all) is the one start-up
// takes: no second engine starts, and the engine's files are there.
TEST_F(EngineStartupTest, AStartBegunAheadIsWaitedFor) {
    ASSERT_TRUE(testing::WaitForFreeTcpPort(7022, 10));
    LaunchEngineAhead();
    LoadMainWindow();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(endCode_, -1);
    EXPECT_EQ(EngineRpcClient.RpcPort, "7022");
    EXPECT_TRUE(GetEngineVersion());
    EXPECT_TRUE(fs::exists(home_.WorkingFolder() / "libaria2.so.0"));
    EXPECT_EQ(testing::ProcessesNaming(home_.Path().string()).size(), 1u) << "a second engine started";
}

TEST_F(EngineStartupTest, AnotherProcessOnTheFixedPortIsNeverTakenForTheEngine) {
    // A local process holds the program's port first and answers every
    // request as an engine would (when the port is free for it to take).
    httplib::Server impostor;
    std::atomic<int> asked{0};
    impostor.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.set_content(R"({"id":1,"jsonrpc":"2.0","result":{"version":"1.36.0"}})", "application/json-rpc");
    });
    std::thread serving;
    if (impostor.bind_to_port("127.0.0.1", 7022)) serving = std::thread([&] { impostor.listen_after_bind(); });
    curltest::LoopbackServer files;
    files.Server().Get("/package.bin", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(3 * 1024 * 1024 + 7, 'p'), "application/octet-stream");
    });
    files.Start();

    LoadMainWindow();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(endCode_, -1);
    EXPECT_NE(EngineRpcClient.RpcPort, "7022");
    EXPECT_EQ(asked, 0) << "the secret went to another process";
    EXPECT_EQ(platform::LoopbackPortListener(std::stoi(EngineRpcClient.RpcPort), EngineProcessId()),
              platform::PortListener::Process);

    // The program's own engine downloads on its own port.
    const fs::path downloads = home_.Path() / "下载";
    Text gid = AddUri(files.Url("/package.bin"), {.out = Gbk("客户端.7z"), .dir = Utf8ToGbk(downloads.string())});
    ASSERT_FALSE(gid.empty());
    TaskStatus status;
    for (int i = 0; i < 600 && status.StatusText != Gbk("完成"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = TellStatus(gid);
    }
    EXPECT_EQ(status.StatusText, Gbk("完成"));
    EXPECT_EQ(fs::file_size(downloads / "客户端.7z"), 3u * 1024 * 1024 + 7);
    impostor.stop();
    if (serving.joinable()) serving.join();
}

TEST_F(EngineStartupTest, ADamagedEngineArchiveKeepsTheWorkingEngine) {
    PrepareWorkingFolder();  // the engine of an earlier start
    const ByteArray engine = platform::ReadFileBytes(WorkingFolderFile("aria2c"));
    // Then the archive is damaged: one byte of aria2c's stored bytes changes.
    ByteArray archive(CarriedEngineArchive().begin(), CarriedEngineArchive().end());
    const std::string_view bytes(reinterpret_cast<const char*>(archive.data()), archive.size());
    const size_t header = bytes.find(std::string_view("PK\x03\x04", 4));
    size_t at = header;
    for (; at != std::string_view::npos; at = bytes.find(std::string_view("PK\x03\x04", 4), at + 4)) {
        const size_t nameLength = archive[at + 26] | archive[at + 27] << 8;
        const size_t extraLength = archive[at + 28] | archive[at + 29] << 8;
        if (bytes.substr(at + 30, nameLength) == "aria2c") {
            archive[at + 30 + nameLength + extraLength + 100] ^= 0x55;
            break;
        }
    }
    ASSERT_NE(at, std::string_view::npos);
    ASSERT_TRUE(platform::WriteFileBytes(WorkingFolderFile("Aria2.zip"), archive));

    LoadMainWindow();
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(endCode_, -1);
    EXPECT_TRUE(GetEngineVersion());
    EXPECT_TRUE(platform::ReadFileBytes(WorkingFolderFile("aria2c")) == engine);
    for (const auto& entry : fs::directory_iterator(home_.WorkingFolder()))
        EXPECT_EQ(entry.path().filename().string().find(".unpack-"), std::string::npos) << entry.path();
}

TEST_F(EngineStartupTest, EngineThatCannotStartEndsTheProgram) {
    // A damaged archive is never written again, so no engine is unpacked.
    ASSERT_TRUE(platform::WriteFileBytes(WorkingFolderFile("Aria2.zip"), TextToBytes("not a zip archive")));
    LoadMainWindow();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], Gbk("提示") + "|" + Gbk("下载引擎加载失败请重试"));
    EXPECT_EQ(opened_, std::vector<Text>{"http://127.0.0.1:9/page"});
    EXPECT_EQ(endCode_, 0);
    EXPECT_FALSE(fs::exists(home_.WorkingFolder()));  // the next start writes the archive anew
}

}  // namespace
}  // namespace qinglan
