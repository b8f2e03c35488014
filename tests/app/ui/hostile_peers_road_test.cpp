// The download road through the real main window and the real aria2c on the
// loopback address, against peers that do not play by the rules: a provider
// whose reply never ends, and a local process of another kind that takes the
// engine's port after the engine has died and answers that the download is
// complete.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>

#include "app/common/program_values.h"
#include "app/engine/engine_process.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/curl_test_support.h"
#include "helpers/fake_provider.h"
#include "helpers/main_window_fixture.h"
#include "helpers/package_server.h"
#include "platform/curl_policy.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan {
namespace {

using namespace main_window;
using namespace std::chrono_literals;

class HostilePeersRoad : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(LaunchEngineOnFreePorts());
        StartupConfig.PackageFileName = Gbk("客户端.7z");
        Click(kStartInstallButton);
        folderAnswers_.push_back(Utf8ToGbk((home_.Path() / "下载").string() + "/"));
        Click(kBrowseButton);
    }
};

TEST_F(HostilePeersRoad, AProviderReplyThatNeverEndsIsCutAtItsLimit) {
    curltest::EndlessBody endless;
    testing::FakeProvider provider([&](const httplib::Request&, httplib::Response& res) { endless.Reply(res); });
    CloudConfig.ProviderName = Gbk("云解析");
    CloudConfig.ShareAddress = provider.Url("/s/Ab3x");

    // The resolver's request runs on the window's thread: the press returns
    // once the request has failed.
    Click(kStartDownloadButton);
    EXPECT_TRUE(endless.WaitUntilDropped());
    EXPECT_LT(endless.Sent(), platform::kSessionRequestLimits.bodyBytes + curltest::MostBytesInFlight());
    EXPECT_EQ(provider.Requests().size(), 1u);
    // A resolver that fails gives no address: the engine gets none to
    // download, and the road goes on as after any failed resolve.
    EXPECT_EQ(DownloadTask.TaskGid, "");
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
    EXPECT_EQ(Window().TimerPeriod(kProgressTimer), 1000);
}

// Answers every JSON-RPC request as an engine that has finished the download
// would, and counts what it is asked.
class Stranger {
public:
    explicit Stranger(int port) {
        server_.Post(".*", [this](const httplib::Request& req, httplib::Response& res) {
            ++asked;
            if (req.body.find(EngineRpcClient.RpcSecret) != std::string::npos) ++withSecret;
            res.set_content(R"({"id":1,"jsonrpc":"2.0","result":{"gid":"2089b05ecca3d829","status":"complete",)"
                            R"("totalLength":"8388608","completedLength":"8388608","downloadSpeed":"0"}})",
                            "application/json-rpc");
        });
        // The engine's listener is gone with its process; a moment may pass
        // before the port can be bound again.
        for (int i = 0; i < 200 && !bound_; ++i) {
            bound_ = server_.bind_to_port("127.0.0.1", port);
            if (!bound_) std::this_thread::sleep_for(10ms);
        }
        if (bound_) thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (bound_ && !server_.is_running()) std::this_thread::sleep_for(1ms);
    }
    ~Stranger() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    bool Bound() const { return bound_; }
    std::atomic<int> asked{0};
    std::atomic<int> withSecret{0};

private:
    httplib::Server server_;
    std::thread thread_;
    bool bound_ = false;
};

TEST_F(HostilePeersRoad, AfterTheEngineDiesAStrangerOnItsPortIsNeverAskedAndNothingIsInstalled) {
    // The progress handler runs every 50 ms here (the program still sees its
    // 1000 ms), so the ticks after the engine's end come quickly.
    platform::TestHooks().timerPeriod = [](const char*, const char* timer, int period) {
        return std::string(timer) == kProgressTimer ? 50 : period;
    };
    int ticks = 0;
    Window().Bind(kProgressTimer, platform::FormEvent::PeriodElapsed, [&] { ++ticks; });
    testing::PackageServer server({.content = testing::MakePackageBytes(8 << 20), .bytesPerSecond = 1 << 20});
    CloudConfig.ProviderName = Gbk("直连");
    CloudConfig.ShareAddress = server.Url();
    ASSERT_TRUE(Ctl(kAutoInstallBox).IsChecked());  // a complete download would be installed at once
    Click(kStartDownloadButton);
    ASSERT_FALSE(DownloadTask.TaskGid.empty());
    ASSERT_TRUE(RunUntil([&] { return server.BytesSent() > 0 && ticks >= 2; }, 30s));

    // The engine is killed in the middle of the download, and another process
    // takes its port.
    const int port = std::stoi(EngineRpcClient.RpcPort);
    ASSERT_EQ(::kill(static_cast<pid_t>(EngineProcessId()), SIGKILL), 0);
    ASSERT_TRUE(WaitForEngineProcessEnd(10s));
    Stranger stranger(port);
    ASSERT_TRUE(stranger.Bound());

    const int killedAt = ticks;
    // Ten more ticks of the progress handler (or an installation, which would
    // end them).
    EXPECT_TRUE(RunUntil([&] { return ticks >= killedAt + 10 || installations_ > 0; }, 30s));
    EXPECT_EQ(stranger.asked, 0);
    EXPECT_EQ(stranger.withSecret, 0) << "the secret went to the stranger";
    EXPECT_EQ(installations_, 0) << "a stranger's answer was taken for a complete download";
    EXPECT_NE(TextOf(kStateLabel), "正在整合安装包");
}

}  // namespace
}  // namespace qinglan
