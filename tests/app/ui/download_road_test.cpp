// The download road through the real main window and the real aria2c on the
// loopback address: the start button and the folder it is given, the
// provider dispatch, the progress timer each second, completion, resume, and
// the health check's three cases after the press. The health check runs when
// a test has seen what it is to judge (the program still sets 15000 ms):
// fifteen seconds after the press hold no promise of any engine's progress.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string_view>
#include <thread>
#include <utility>

#include "app/common/package_paths.h"
#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_process.h"
#include "app/engine/engine_rpc_client.h"
#include "app/ui/health_check.h"
#include "app/ui/main_window.h"
#include "app/ui/provider_dispatch.h"
#include "base/gbk.h"
#include "helpers/main_window_fixture.h"
#include "helpers/package_server.h"
#include "helpers/test_configuration.h"
#include "platform/disk_space.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/runtime/test_hooks.h"
#include "support/text/size_texts.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace main_window;
using namespace std::chrono_literals;

constexpr auto kHealthCheckWait = 30s;
// The health check's period in these tests: longer than any of them, so that
// it runs only when a test runs it.
constexpr int kHealthCheckMs = 600000;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the window shows at one tick of the progress timer.
struct Tick {
    int bar;
    std::string progress;  // 标签EX6
    std::string state;     // 标签EX10
    std::string caption;
};

class DownloadRoadTest : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // The settings file already holds the engine's secret.
        ASSERT_TRUE(platform::WriteIniText(SettingsFilePath(), Gbk("配置"), Gbk("引擎密钥"), "4096"));
        ASSERT_TRUE(LaunchEngineOnFreePorts());
        StartupConfig.PackageFileName = Gbk("客户端 包.7z");
        StartupConfig.WebPageAddress = "http://127.0.0.1:9/help";
        StartupConfig.DocumentId = "DOCID-0123456789abcdef";
        CloudConfig.ProviderName = Gbk("直连");
        downloads_ = home_.Path() / "下载 目录";
        Window().Bind(kProgressTimer, platform::FormEvent::PeriodElapsed, [this] {
            ticks_.push_back({Ctl(kProgressBar).Position(), TextOf(kProgressLabel), TextOf(kStateLabel),
                              GbkToUtf8(Window().Caption())});
        });
        platform::TestHooks().timerPeriod = [this](const char*, const char* timer, int period) {
            if (std::string_view(timer) == kHealthCheckTimer) return healthCheckMs_;
            if (std::string_view(timer) == kProgressTimer && progressMs_) return *progressMs_;
            return period;
        };
    }

    void TearDown() override {
        platform::DiskFreeSpaceTestHook() = nullptr;
        MainWindowTest::TearDown();
    }

    // The file system of the download folder answers with `freeBytes` free.
    void PretendFreeSpace(std::uint64_t freeBytes) {
        platform::DiskFreeSpaceTestHook() = [freeBytes](const char*, std::uint64_t* available, std::uint64_t* total,
                                                        std::uint64_t* free) {
            if (available) *available = freeBytes;
            if (total) *total = freeBytes * 4;
            if (free) *free = freeBytes;
            return true;
        };
    }

    // Runs the health check now, as if its period had elapsed; later presses
    // get the period the test had set.
    void RunHealthCheckNow() {
        const int period = std::exchange(healthCheckMs_, 1);
        Window().SetTimerPeriod(kHealthCheckTimer, 15000);
        healthCheckMs_ = period;
        ASSERT_TRUE(WaitForHealthCheck());
    }

    Text FolderText() const { return Utf8ToGbk(downloads_.string() + "/"); }
    fs::path Package() const { return downloads_ / "客户端 包.7z"; }
    fs::path ResumeFile() const { return downloads_ / "客户端 包.7z.aria2"; }

    // From the welcome page to the folder page, the download folder chosen.
    void ChooseFolder(const Text& folder) {
        Click(kStartInstallButton);
        folderAnswers_.push_back(folder);
        Click(kBrowseButton);
    }

    bool TimerRuns(const char* timer) { return Window().TimerPeriod(timer) > 0; }
    bool WaitForHealthCheck() {
        return RunUntil([this] { return !TimerRuns(kHealthCheckTimer); }, kHealthCheckWait);
    }

    void ExpectFailurePanel(const Text& details) {
        EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
        EXPECT_TRUE(Ctl(kInfoReadButton).IsVisible());
        EXPECT_FALSE(Ctl(kInstallErrorReadButton).IsVisible());
        EXPECT_TRUE(Ctl(kInfoDetails).IsVisible());
        EXPECT_FALSE(Ctl(kInfoText).IsVisible());
        EXPECT_EQ(Ctl(kInfoDetails).GetText(), details);
    }

    // The engine's own count of the tasks it holds, in every state.
    int EngineTaskCount() {
        httplib::Client client("127.0.0.1", std::stoi(EngineRpcClient.RpcPort));
        const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"system.multicall","params":[[)"
                                 R"({"methodName":"aria2.tellActive","params":["token:4096"]},)"
                                 R"({"methodName":"aria2.tellWaiting","params":["token:4096",0,100]},)"
                                 R"({"methodName":"aria2.tellStopped","params":["token:4096",0,100]}]]})";
        const auto reply = client.Post("/jsonrpc", body, "application/json");
        if (!reply) return -1;
        int count = 0;
        for (size_t at = 0; (at = reply->body.find("\"gid\"", at)) != std::string::npos; ++at) ++count;
        return count;
    }

    fs::path downloads_;
    std::vector<Tick> ticks_;
    int healthCheckMs_ = kHealthCheckMs;
    // A quicker progress timer for a test that needs more ticks than a second
    // each gives; unset, the window keeps its own period.
    std::optional<int> progressMs_;
};

class DirectDownloadTest : public DownloadRoadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DirectDownloadTest, ShowsProgressEachSecondAndHandsOverTheCompletePackage) {
    const bool autoInstall = GetParam();
    const std::string content = testing::MakePackageBytes(4 << 20);
    // The package comes in quarters, each let through once a tick has shown
    // the one before: however slow the machine, the ticks see it on its way.
    testing::PackageServer server({.content = content, .stallAfter = 1 << 20});
    CloudConfig.ShareAddress = server.Url();
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
    EXPECT_EQ(Window().TimerPeriod(kProgressTimer), 1000);
    EXPECT_EQ(Window().TimerPeriod(kHealthCheckTimer), 15000);
    EXPECT_EQ(TextView(DownloadTask.TaskGid).size(), 16u);
    // The press remembered the folder, GBK bytes and all, beside the secret.
    EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录")), FolderText());
    EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("引擎密钥")), "4096");
    EXPECT_NE(BytesToText(platform::ReadFileBytes(SettingsFilePath())).find(Gbk("下载目录=") + FolderText()),
              Text::npos);
    EXPECT_EQ(Ctl(kInstallFolderEdit).GetText(), FolderText());
    if (!autoInstall) Click(kAutoInstallBox);

    for (const int quarter : {1, 2, 3}) {
        SCOPED_TRACE(quarter);
        ASSERT_TRUE(RunUntil([&] { return !ticks_.empty() && ticks_.back().bar == quarter * 25; }, 60s));
        server.LetThrough(quarter == 3 ? 0 : (quarter + 1) << 20);
    }
    ASSERT_TRUE(RunUntil([this] { return !TimerRuns(kProgressTimer); }, 60s));
    EXPECT_FALSE(TimerRuns(kHealthCheckTimer));  // stopped at 100 %, before its time

    // Each tick showing the engine's state of that moment.
    ASSERT_GE(ticks_.size(), 4u);
    const std::regex label(R"(^[0-9.]+(Byte|KB|MB)/4MB 剩余：[0-9]+:[0-9]+:[0-9]+ 速度：[0-9.]+(Byte|KB|MB)$)");
    std::set<int> percentages;
    for (const Tick& tick : ticks_) {
        SCOPED_TRACE(tick.progress + " | " + tick.state + " | " + tick.caption);
        EXPECT_TRUE(std::regex_match(tick.progress, label));
        EXPECT_EQ(tick.caption, "已下载" + std::to_string(tick.bar) + "%");
        EXPECT_EQ(tick.state, tick.bar == 100 ? "正在整合安装包" : std::to_string(tick.bar) + "%");
        percentages.insert(tick.bar);
    }
    EXPECT_GE(std::count_if(percentages.begin(), percentages.end(), [](int p) { return p > 0 && p < 100; }), 3);
    EXPECT_EQ(ticks_.back().bar, 100);
    EXPECT_EQ(ticks_.back().progress.substr(0, 8), "4MB/4MB ");

    if (autoInstall) {
        EXPECT_EQ(installations_, 1);
        EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
    } else {
        EXPECT_EQ(installations_, 0);
        EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
        EXPECT_TRUE(Ctl(kInfoText).IsVisible());
        EXPECT_EQ(TextOf(kInfoText), "已下载完成请您选择位置进行安装");
        EXPECT_TRUE(Ctl(kInstallErrorReadButton).IsVisible());
        EXPECT_FALSE(Ctl(kInfoReadButton).IsVisible());
        EXPECT_FALSE(Ctl(kInfoDetails).IsVisible());
    }
    EXPECT_TRUE(FileText(Package()) == content) << "the package on disk differs";
    EXPECT_FALSE(fs::exists(ResumeFile()));
    // The provider's header line went with every request.
    for (const auto& headers : server.Requests())
        EXPECT_NE(std::find(headers.begin(), headers.end(),
                            "user-agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
                            "Chrome/86.0.4240.198 Safari/537.36"),
                  headers.end());
}

INSTANTIATE_TEST_SUITE_P(AutomaticInstallation, DirectDownloadTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ticked" : "NotTicked"; });

TEST_F(DownloadRoadTest, ACompletePackageGoesStraightToTheInstallationInBothModes) {
    testing::PackageServer server({.content = "unused"});
    CloudConfig.ShareAddress = server.Url();
    fs::create_directories(downloads_);
    std::ofstream(Package()) << "a complete package";
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    EXPECT_EQ(installations_, 1);
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
    EXPECT_FALSE(TimerRuns(kProgressTimer));
    EXPECT_FALSE(TimerRuns(kHealthCheckTimer));

    // Install mode, as after a download that waited for an install folder.
    Ctl(kInstallErrorReadButton).SetVisible(true);
    Ctl(kInfoPanel).SetVisible(true);
    Click(kInstallErrorReadButton);
    folderAnswers_.push_back(Utf8ToGbk((home_.Path() / "安装").string()));
    Click(kBrowseButton);
    Click(kStartDownloadButton);
    EXPECT_EQ(installations_, 2);
    EXPECT_FALSE(TimerRuns(kProgressTimer));
    EXPECT_FALSE(TimerRuns(kHealthCheckTimer));
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(EngineTaskCount(), 0);
}

TEST_F(DownloadRoadTest, APartialPackageThatFitsIsResumedWhereItStopped) {
    constexpr std::uint64_t kSize = 6 << 20, kFirstPart = 3 << 20;
    const std::string content = testing::MakePackageBytes(kSize);
    testing::PackageServer server({.content = content, .stallAfter = kFirstPart});
    CloudConfig.ShareAddress = server.Url();
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    Text gid = DownloadTask.TaskGid;
    ASSERT_TRUE(RunUntil([&] { return TellStatus(gid).DoneLengthText == std::to_string(kFirstPart); }, 30s));
    // The program ends: its engine stops and keeps the resume file.
    ShutdownEngine();
    ASSERT_TRUE(WaitForEngineProcessEnd(20s));
    ASSERT_TRUE(fs::exists(Package()));
    ASSERT_TRUE(fs::exists(ResumeFile()));

    // The next run: the folder comes back from the settings file. The engine
    // asks for the whole file first, and drops that connection once it has the
    // headers: a paced server sends little into it meanwhile. The disk holds
    // the missing half and more, not the whole package again: the health
    // check, which runs while the rest comes in, lets it go on.
    server.Serve({.content = content, .bytesPerSecond = 512 << 10});
    server.ResetBytesSent();
    PretendFreeSpace(kSize - kFirstPart + (1 << 20));
    progressMs_ = 250;
    CreateMainWindow([] {}).Load();
    ASSERT_TRUE(LaunchEngineOnFreePorts());
    Click(kStartInstallButton);
    EXPECT_EQ(Ctl(kDownloadFolderEdit).GetText(), FolderText());
    Click(kStartDownloadButton);
    EXPECT_EQ(installations_, 0);
    // Once a tick has shown the rest coming in.
    ASSERT_TRUE(RunUntil(
        [this] {
            const std::string progress = TextOf(kProgressLabel);
            return progress.find("/6MB ") != std::string::npos && !progress.ends_with("速度：0Byte");
        },
        30s));
    RunHealthCheckNow();
    EXPECT_TRUE(TimerRuns(kProgressTimer)) << "the health check stopped a download that fits";
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
    ASSERT_TRUE(RunUntil([this] { return !TimerRuns(kProgressTimer); }, 60s));
    EXPECT_EQ(installations_, 1);
    EXPECT_TRUE(FileText(Package()) == content) << "the package on disk differs";
    // Only what was missing came again (the engine works in pieces of 1 MiB).
    const auto requests = server.Requests();
    EXPECT_NE(std::find(requests.back().begin(), requests.back().end(), "Range: bytes=3145728-6291455"),
              requests.back().end());
    EXPECT_GE(server.BytesSent(), kSize - kFirstPart);
    EXPECT_LE(server.BytesSent(), kSize - kFirstPart + (1 << 20));
}

TEST_F(DownloadRoadTest, ProviderRowsHandTheirResolvedAddressToTheEngine) {
    const std::string content = testing::MakePackageBytes(256 << 10);
    testing::PackageServer server({.content = content});
    // 超星云's download endpoint answers with a redirect to the package.
    httplib::Server chaoxing;
    chaoxing.Get("/chaoxing/download/downloadfile", [&server](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", server.Url());
    });
    const int chaoxingPort = chaoxing.bind_to_any_port("127.0.0.1");
    std::thread serving([&chaoxing] { chaoxing.listen_after_bind(); });
    const std::string chaoxingSite = "http://127.0.0.1:" + std::to_string(chaoxingPort) + "/chaoxing";
    testing::SetEndpoint("chaoxing_pan", chaoxingSite);
    testing::SetEndpoint("chaoxing_referer", chaoxingSite + "/");
    testing::SetEndpoint("pixeldrain", server.Base());

    struct Case {
        const char* provider;
        std::string shareAddress;
        std::string path;     // where the engine asked for the package
        std::string referer;  // empty: none
    };
    ChooseFolder(FolderText());
    for (const Case& c : {Case{"超星云", "fileid42", "/files/package.7z", chaoxingSite + "/"},
                          Case{"pixeldrain", "https://pixeldrain.com/u/Ab12", "/api/file/Ab12?download", ""}}) {
        SCOPED_TRACE(c.provider);
        CloudConfig.ProviderName = Utf8ToGbk(c.provider);
        CloudConfig.ShareAddress = c.shareAddress;
        fs::remove(Package());
        Ctl(kPages).SetCurrentPage(kLocationPage);
        const size_t before = server.Requests().size();
        Click(kStartDownloadButton);
        ASSERT_TRUE(RunUntil([this] { return !TimerRuns(kProgressTimer); }, 30s));
        EXPECT_TRUE(FileText(Package()) == content);
        const auto requests = server.Requests();
        ASSERT_GT(requests.size(), before);
        const auto has = [&requests](const std::string& line) {
            return std::find(requests.back().begin(), requests.back().end(), line) != requests.back().end();
        };
        EXPECT_EQ(requests.back().front(), "GET " + c.path);
        EXPECT_EQ(has("Referer: " + c.referer), !c.referer.empty());
    }
    chaoxing.stop();
    serving.join();
}

TEST_F(DownloadRoadTest, ProviderNamesThatMatchNoRowAddNothing) {
    testing::PackageServer server({.content = "x"});
    CloudConfig.ShareAddress = server.Url();
    ChooseFolder(FolderText());
    // Case and blanks count; an empty name is what a failed document leaves.
    for (const char* name : {"Pixeldrain", "直连 ", " 直连", "", "unknown"}) {
        SCOPED_TRACE(name);
        CloudConfig.ProviderName = Utf8ToGbk(name);
        DownloadTask.TaskGid = "earlier-task";
        // Back on the folder page once the earlier press has been given up.
        Window().SetTimerPeriod(kProgressTimer, 0);
        Ctl(kPages).SetCurrentPage(kLocationPage);
        Click(kStartDownloadButton);
        EXPECT_EQ(DownloadTask.TaskGid, "earlier-task");
        EXPECT_EQ(Window().TimerPeriod(kProgressTimer), 1000);
        EXPECT_EQ(Window().TimerPeriod(kHealthCheckTimer), 15000);
    }
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(EngineTaskCount(), 0);
    // A row that matches but an address the engine refuses: the id is the
    // engine's empty answer, not the earlier task's.
    CloudConfig.ProviderName = Gbk("直连");
    CloudConfig.ShareAddress = "";
    Window().SetTimerPeriod(kProgressTimer, 0);
    Ctl(kPages).SetCurrentPage(kLocationPage);
    Click(kStartDownloadButton);
    EXPECT_EQ(DownloadTask.TaskGid, "");
    EXPECT_EQ(EngineTaskCount(), 0);
    // Nothing was added, so no size ever shows: the health check's no-size case.
    progressMs_ = 100;
    ticks_.clear();
    Window().SetTimerPeriod(kProgressTimer, 1000);
    ASSERT_TRUE(RunUntil([this] { return !ticks_.empty(); }, 10s));
    RunHealthCheckNow();
    EXPECT_EQ(TextOf(kStateLabel), "下载失败请重试或官网下载");
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], StartupConfig.WebPageAddress);
}

TEST_F(DownloadRoadTest, ProviderHeaderLinesReachTheServer) {
    testing::PackageServer server({.content = "tiny package"});
    DownloadTask.ProviderCookies = "sid=abc; lang=zh";
    for (const ProviderHeader header :
         {ProviderHeader::ChromeLine, ProviderHeader::EdgeLine, ProviderHeader::MobileWithCookie}) {
        SCOPED_TRACE(static_cast<int>(header));
        const size_t before = server.Requests().size();
        Text gid = AddUri(server.Url(), {.out = "p" + std::to_string(static_cast<int>(header)),
                                         .dir = FolderText(),
                                         .referer = "http://site.example/",
                                         .header = ProviderHeaderText(header),
                                         .fileAllocation = "trunc"});
        ASSERT_FALSE(gid.empty());
        ASSERT_TRUE(RunUntil([&] { return TellStatus(gid).StatusText == Gbk("完成"); }, 20s));
        const auto requests = server.Requests();
        ASSERT_GT(requests.size(), before);
        const auto& headers = requests.back();
        const auto has = [&headers](const std::string& line) {
            return std::find(headers.begin(), headers.end(), line) != headers.end();
        };
        EXPECT_TRUE(has("Referer: http://site.example/"));
        switch (header) {
            case ProviderHeader::ChromeLine:
                EXPECT_TRUE(
                    has("user-agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like "
                        "Gecko) Chrome/86.0.4240.198 Safari/537.36"));
                break;
            case ProviderHeader::EdgeLine:
                EXPECT_TRUE(
                    has("User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
                        "like Gecko) Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.76"));
                break;
            case ProviderHeader::MobileWithCookie:
                EXPECT_TRUE(has("Upgrade-Insecure-Requests: 1"));
                EXPECT_TRUE(has("Accept-Language: zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6"));
                EXPECT_TRUE(has("cookie: sid=abc; lang=zh"));
                break;
        }
    }
}

TEST_F(DownloadRoadTest, AStalledDownloadIsDroppedWithItsMessage) {
    testing::PackageServer server({.content = testing::MakePackageBytes(8 << 20), .stallAfter = 256 << 10});
    CloudConfig.ShareAddress = server.Url();
    progressMs_ = 250;
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    // The check comes once the engine's speed has fallen to nothing.
    ASSERT_TRUE(RunUntil(
        [this] {
            return !ticks_.empty() && ticks_.back().progress.find("/8MB ") != std::string::npos &&
                   ticks_.back().progress.ends_with("速度：0Byte");
        },
        30s));
    RunHealthCheckNow();
    EXPECT_FALSE(TimerRuns(kProgressTimer));
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
    EXPECT_EQ(TextOf(kStateLabel), "请重新运行下载器下载");
    ExpectFailurePanel(Gbk("错误ID后8位：") + "89abcdef\r\n" + Gbk("提示：文件续传失败，请重新运行下载器重新下载"));
    EXPECT_FALSE(fs::exists(Package()));
    EXPECT_FALSE(fs::exists(ResumeFile()));
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(EngineTaskCount(), 0);
}

TEST_F(DownloadRoadTest, TooLittleSpaceRemovesTheTaskAndGoesBackToTheFolderPage) {
    fs::create_directories(downloads_);
    struct statvfs fsInfo {};
    ASSERT_EQ(::statvfs(downloads_.c_str(), &fsInfo), 0);
    // Far more than the file system has free; a few bytes come, then nothing,
    // so no disk fills.
    const std::uint64_t announced = static_cast<std::uint64_t>(fsInfo.f_bavail) * fsInfo.f_frsize + (1ull << 40);
    testing::PackageServer server({.content = "head", .announcedSize = announced, .stallAfter = 64 << 10});
    CloudConfig.ShareAddress = server.Url();
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    EXPECT_GT(DownloadTask.FreeSpaceMb, 0);
    Text gid = DownloadTask.TaskGid;
    ASSERT_TRUE(RunUntil([&] { return TellStatus(gid).TotalLengthText == std::to_string(announced); }, 30s));
    RunHealthCheckNow();
    EXPECT_FALSE(TimerRuns(kProgressTimer));
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
    ExpectFailurePanel(Gbk("错误ID后8位：") + "89abcdef\r\n" + Gbk("提示：需要") + FormatByteSize(announced) + " " +
                       Gbk("当前选择位置剩余") + FormatByteSize(DownloadTask.FreeSpaceMb * 1048576.0) + "\r\n" +
                       Gbk("剩余空间不足，请更换下载位置"));
    EXPECT_FALSE(fs::exists(Package()));
    EXPECT_FALSE(fs::exists(ResumeFile()));
    EXPECT_EQ(EngineTaskCount(), 0);
    EXPECT_TRUE(opened_.empty());
}

// A partial package whose missing part does not fit: the files go, and the
// message names what a new attempt needs, the whole package against the space
// free once they are gone, not the missing part against the space before.
TEST_F(DownloadRoadTest, APartialPackageThatDoesNotFitNamesTheWholeSizeAndTheSpaceFreedForIt) {
    constexpr std::uint64_t kSize = 6 << 20, kFirstPart = 3 << 20;
    testing::PackageServer server({.content = testing::MakePackageBytes(kSize), .stallAfter = kFirstPart});
    CloudConfig.ShareAddress = server.Url();
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    Text gid = DownloadTask.TaskGid;
    ASSERT_TRUE(RunUntil([&] { return TellStatus(gid).DoneLengthText == std::to_string(kFirstPart); }, 30s));
    // The file system has 1 MB left beside the part that came, which takes 3 MB.
    const fs::path package = Package();
    platform::DiskFreeSpaceTestHook() = [package](const char*, std::uint64_t* available, std::uint64_t* total,
                                                  std::uint64_t* free) {
        const std::uint64_t bytes = fs::exists(package) ? 1 << 20 : 4 << 20;
        if (available) *available = bytes;
        if (total) *total = 64 << 20;
        if (free) *free = bytes;
        return true;
    };
    RunHealthCheckNow();
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
    ExpectFailurePanel(Gbk("错误ID后8位：") + "89abcdef\r\n" + Gbk("提示：需要6MB 当前选择位置剩余4MB") + "\r\n" +
                       Gbk("剩余空间不足，请更换下载位置"));
    EXPECT_FALSE(fs::exists(Package()));
    EXPECT_FALSE(fs::exists(ResumeFile()));
    EXPECT_EQ(EngineTaskCount(), 0);
}

// The package's name comes from the configuration: a "../" in it is no way
// out of the download folder, for the engine nor for the program's own look
// for the package; a folder inside it is kept.
TEST_F(DownloadRoadTest, APackageNameFromTheConfigurationStaysInsideTheDownloadFolder) {
    const std::string content = testing::MakePackageBytes(256 << 10);
    testing::PackageServer server({.content = content});
    CloudConfig.ShareAddress = server.Url();
    ChooseFolder(FolderText());
    struct Case {
        const char* configured;
        const char* saved;  // under the download folder
    };
    for (const Case& c : {Case{"../包.7z", "包.7z"}, Case{"客户端/../../包二.7z", "客户端/包二.7z"},
                          Case{"/./客户端//包三.7z", "客户端/包三.7z"}}) {
        SCOPED_TRACE(c.configured);
        StartupConfig.PackageFileName = Utf8ToGbk(c.configured);
        Ctl(kPages).SetCurrentPage(kLocationPage);
        Click(kStartDownloadButton);
        ASSERT_TRUE(RunUntil([this] { return !TimerRuns(kProgressTimer); }, 30s));
        EXPECT_TRUE(FileText(downloads_ / c.saved) == content);
        EXPECT_FALSE(fs::exists(downloads_ / (std::string(c.saved) + ".aria2")));
        // Found complete where it was saved: the next press installs it and
        // downloads nothing.
        const int installed = installations_;
        const size_t requests = server.Requests().size();
        Ctl(kPages).SetCurrentPage(kLocationPage);
        Click(kStartDownloadButton);
        EXPECT_EQ(installations_, installed + 1);
        EXPECT_EQ(server.Requests().size(), requests);
    }
    EXPECT_FALSE(fs::exists(home_.Path() / "包.7z"));
    EXPECT_FALSE(fs::exists(home_.Path() / "包二.7z"));
}

TEST_F(DownloadRoadTest, AnAddressWithoutAFileOpensTheFallBackPageAndKeepsThePackage) {
    testing::PackageServer server({.missing = true});
    CloudConfig.ShareAddress = server.Url();
    // An earlier, unfinished download waits with its resume file.
    fs::create_directories(downloads_);
    std::ofstream(Package()) << "partial";
    std::ofstream(ResumeFile()) << "resume";
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    // The engine gives the address up, and the tick that sees it shows no size.
    ASSERT_TRUE(RunUntil([this] { return !TimerRuns(kProgressTimer); }, 30s));
    RunHealthCheckNow();
    EXPECT_EQ(TextOf(kStateLabel), "下载失败请重试或官网下载");
    ExpectFailurePanel(Gbk("错误ID后8位：") + "89abcdef\r\n" + Gbk("地址ID后10位：") +
                       server.Url().substr(server.Url().size() - 10) + "\r\n" + Gbk("提示：请联系管理员"));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], StartupConfig.WebPageAddress);
    EXPECT_EQ(FileText(Package()), "partial");
    EXPECT_EQ(FileText(ResumeFile()), "resume");
    EXPECT_EQ(EngineTaskCount(), 0);
}

TEST_F(DownloadRoadTest, AFolderThatCannotTakeTheFilesIsRefusedAtThePress) {
    testing::PackageServer server({.content = testing::MakePackageBytes(1 << 20)});
    CloudConfig.ShareAddress = server.Url();
    std::ofstream(home_.Path() / "a file") << "x";
    const fs::path locked = home_.Path() / "只读";
    fs::create_directories(locked);
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    // Not even root writes into /proc; anyone else is kept out by the mode.
    const std::string unwritable = ::geteuid() == 0 ? "/proc/1/" : locked.string() + "/";
    // Where an empty box would have put the package.
    const fs::path cwdPackage = fs::current_path() / "客户端 包.7z";
    fs::remove(cwdPackage);
    Click(kStartInstallButton);
    struct Case {
        const char* why;
        std::string typed;   // into the box
        std::string folder;  // what the box shows after the press: without the blanks at its ends
    };
    const std::string underAFile = (home_.Path() / "a file" / "下载").string();
    // The working folder goes with everything in it when the window closes
    // after an installation, also when reached through a link.
    const std::string working = GbkToUtf8(WorkingFolder());
    fs::create_directory_symlink(working, home_.Path() / "链接");
    const std::string throughLink = (home_.Path() / "链接" / "游戏").string();
    // The archiver's command puts a path in double quotes and cannot carry
    // one: the whole package would come down and never install.
    const std::string quoted = (home_.Path() / "q\"uote" / "下载").string() + "/";
    for (const Case& c : {Case{"empty", "", ""}, Case{"blanks", "  　 ", ""}, Case{"relative", "下载/", "下载/"},
                          Case{"home sign", "~/下载", "~/下载"}, Case{"under a file", underAFile + " ", underAFile},
                          Case{"not writable", unwritable, unwritable}, Case{"working folder", working, working},
                          Case{"in the working folder", working + "/游戏/", working + "/游戏/"},
                          Case{"through a link", throughLink, throughLink}, Case{"a double quote", quoted, quoted}}) {
        SCOPED_TRACE(c.why);
        Ctl(kInfoPanel).SetVisible(false);
        Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(c.typed));
        Click(kStartDownloadButton);
        EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
        EXPECT_TRUE(Ctl(kInfoText).IsVisible());
        EXPECT_EQ(TextOf(kInfoText), "目录无效");
        EXPECT_TRUE(Ctl(kInfoReadButton).IsVisible());
        // Nothing else: no page change, nothing remembered, nothing added.
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
        EXPECT_EQ(TextOf(kDownloadFolderEdit), c.folder);
        EXPECT_EQ(TextOf(kInstallFolderEdit), "");
        EXPECT_FALSE(TimerRuns(kProgressTimer));
        EXPECT_FALSE(TimerRuns(kHealthCheckTimer));
        EXPECT_EQ(DownloadTask.TaskGid, "");
    }
    EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录"), "none"), "none");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(EngineTaskCount(), 0);
    EXPECT_FALSE(fs::exists(cwdPackage));
    EXPECT_FALSE(fs::exists(home_.Path() / "下载"));
    EXPECT_FALSE(fs::exists(fs::path(working) / "游戏"));
    EXPECT_FALSE(fs::exists(home_.Path() / "q\"uote"));

    // Install mode: the install folder is the one the press is about.
    fs::create_directories(downloads_);
    std::ofstream(Package()) << "a complete package";
    Ctl(kDownloadFolderEdit).SetText(FolderText());
    Ctl(kInfoPanel).SetVisible(true);
    Ctl(kInstallErrorReadButton).SetVisible(true);
    Click(kInstallErrorReadButton);
    for (const std::string& install : {std::string(), (home_.Path() / "安\"装").string()}) {
        SCOPED_TRACE(install);
        Ctl(kInfoPanel).SetVisible(false);
        Ctl(kInstallFolderEdit).SetText(Utf8ToGbk(install));
        Click(kStartDownloadButton);
        EXPECT_EQ(TextOf(kInfoText), "目录无效");
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
        EXPECT_EQ(installations_, 0);
    }
    EXPECT_FALSE(fs::exists(home_.Path() / "安\"装"));
    // A folder that can be made is made, and the complete package installed;
    // a blank typed at its end does not name another folder.
    const fs::path install = home_.Path() / "游戏" / "新";
    Ctl(kInstallFolderEdit).SetText(Utf8ToGbk(install.string() + " "));
    Click(kStartDownloadButton);
    EXPECT_TRUE(fs::is_directory(install));
    EXPECT_FALSE(fs::exists(install.string() + " "));
    EXPECT_EQ(TextOf(kInstallFolderEdit), install.string());
    EXPECT_EQ(installations_, 1);
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
}

TEST_F(DownloadRoadTest, ATypedFolderIsMadeAndASecondPressKeepsTheRunningDownload) {
    const std::string content = testing::MakePackageBytes(3 << 20);
    // The first megabyte, and the rest once the second press is done.
    testing::PackageServer server({.content = content, .stallAfter = 1 << 20});
    CloudConfig.ShareAddress = server.Url();
    // Typed without its "/", not there yet, and with a blank at each end.
    downloads_ = home_.Path() / "新 下载" / "游戏";
    Click(kStartInstallButton);
    Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(" " + downloads_.string() + "　"));
    Ctl(kInstallFolderEdit).SetText(Gbk("/安装/"));
    Click(kStartDownloadButton);
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
    EXPECT_TRUE(fs::is_directory(downloads_));
    EXPECT_EQ(fs::directory_iterator(downloads_.parent_path())->path(), downloads_);
    EXPECT_EQ(TextOf(kDownloadFolderEdit), downloads_.string());
    EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录")), Utf8ToGbk(downloads_.string()));
    const Text first = DownloadTask.TaskGid;
    ASSERT_FALSE(first.empty());
    // A non-empty install folder is kept.
    EXPECT_EQ(TextOf(kInstallFolderEdit), "/安装/");

    // The folder page once more while the package comes in, and the start
    // button again: the running download goes on, watched as before.
    Ctl(kPages).SetCurrentPage(kLocationPage);
    Click(kStartDownloadButton);
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
    EXPECT_EQ(DownloadTask.TaskGid, first);
    EXPECT_EQ(EngineTaskCount(), 1);
    server.LetThrough(0);
    ASSERT_TRUE(RunUntil([this] { return !TimerRuns(kProgressTimer); }, 60s));
    EXPECT_EQ(installations_, 1);
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
    EXPECT_TRUE(FileText(Package()) == content) << "the package on disk differs";
    EXPECT_FALSE(fs::exists(ResumeFile()));
}

TEST_F(DownloadRoadTest, AnEngineErrorStopsTheProgressTimerAfterItsTick) {
    testing::PackageServer server({.missing = true});
    CloudConfig.ShareAddress = server.Url();
    progressMs_ = 200;
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    // The engine gives the task up on the 404: the polling ends by itself.
    ASSERT_TRUE(RunUntil([this] { return !TimerRuns(kProgressTimer); }, 20s));
    EXPECT_TRUE(TimerRuns(kHealthCheckTimer));
    EXPECT_EQ(TellStatus(DownloadTask.TaskGid).StatusText, "error");
    // That tick still showed what the engine said.
    ASSERT_FALSE(ticks_.empty());
    EXPECT_EQ(ticks_.back().progress, "0Byte/0Byte 剩余：0:0:0 速度：0Byte");
    EXPECT_EQ(ticks_.back().state, "0%");
    EXPECT_EQ(ticks_.back().caption, "已下载0%");
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
}

// The stall and no-size tests read the labels of the last tick, while the
// fresh query knows the size: the test writes the labels itself.
TEST_F(DownloadRoadTest, TheHealthCheckJudgesTheLabelsOfTheLastTick) {
    progressMs_ = 600000;
    ChooseFolder(FolderText());
    std::unique_ptr<testing::PackageServer> server;
    const auto pressAndLearnTheSize = [this, &server] {
        // The engine learns the size and gets nothing more.
        server = std::make_unique<testing::PackageServer>(
            testing::PackageServing{.content = "", .announcedSize = 4 << 20, .bytesPerSecond = 1});
        CloudConfig.ShareAddress = server->Url();
        Ctl(kPages).SetCurrentPage(kLocationPage);
        Click(kStartDownloadButton);
        Text gid = DownloadTask.TaskGid;
        ASSERT_TRUE(RunUntil([&gid] { return TellStatus(gid).TotalLengthText == "4194304"; }, 20s));
    };
    const std::string stalled = "0Byte/4MB 剩余：0:0:0 速度：0Byte";
    struct Case {
        std::string progress, state;
        bool stall, noSize;
    };
    pressAndLearnTheSize();
    // A package being put together or installed is no stall.
    for (const Case& c :
         {Case{stalled, "正在整合安装包", false, false}, Case{stalled, "正在安装", false, false},
          Case{stalled, "0%", true, false}, Case{"0Byte/0Byte 剩余：0:0:0 速度：0Byte", "0%", true, true}}) {
        SCOPED_TRACE(c.progress + " | " + c.state);
        if (!TimerRuns(kProgressTimer)) pressAndLearnTheSize();
        opened_.clear();
        Ctl(kInfoPanel).SetVisible(false);
        Ctl(kProgressLabel).SetText(Utf8ToGbk(c.progress));
        Ctl(kStateLabel).SetText(Utf8ToGbk(c.state));
        RunHealthCheckNow();
        EXPECT_EQ(fs::exists(Package()), !c.stall);
        EXPECT_EQ(TimerRuns(kProgressTimer), !c.stall);
        EXPECT_EQ(EngineTaskCount(), c.stall ? 0 : 1);
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
        if (!c.stall) {
            EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
            EXPECT_EQ(TextOf(kStateLabel), c.state);
        } else if (!c.noSize) {
            EXPECT_EQ(TextOf(kStateLabel), "请重新运行下载器下载");
            ExpectFailurePanel(StallFailureMessage());
            EXPECT_TRUE(opened_.empty());
        } else {
            // Both act, one after the other: the no-size case has the last word.
            EXPECT_EQ(TextOf(kStateLabel), "下载失败请重试或官网下载");
            ExpectFailurePanel(NoSizeFailureMessage());
            EXPECT_EQ(opened_, std::vector<Text>{StartupConfig.WebPageAddress});
        }
    }
}

// A tick lets waiting events run before it asks the engine; when the health
// check is among them and gives the download up, the tick that resumes writes
// nothing over the verdict (on a busy machine both timers come due together).
TEST_F(DownloadRoadTest, ATickInWhichTheHealthCheckGaveUpLeavesItsVerdict) {
    progressMs_ = 50;
    CloudConfig.ProviderName = Gbk("unknown");  // nothing is added: the labels show no size
    ChooseFolder(FolderText());
    Click(kStartDownloadButton);
    ASSERT_TRUE(RunUntil([this] { return !ticks_.empty(); }, 10s));
    std::optional<size_t> ticksAtCheck;
    Window().Bind(kHealthCheckTimer, platform::FormEvent::PeriodElapsed, [&] { ticksAtCheck = ticks_.size(); });

    // The tick comes due first, the health check 50 ms later, and both are
    // overdue by the time the window's thread looks.
    Window().SetTimerPeriod(kProgressTimer, 1000);
    healthCheckMs_ = 100;
    Window().SetTimerPeriod(kHealthCheckTimer, 15000);
    healthCheckMs_ = kHealthCheckMs;
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(WaitForHealthCheck());
    ASSERT_TRUE(ticksAtCheck);
    ASSERT_EQ(ticks_.size(), *ticksAtCheck + 1) << "the check did not run inside a tick";
    EXPECT_FALSE(TimerRuns(kProgressTimer));
    EXPECT_EQ(TextOf(kStateLabel), "下载失败请重试或官网下载");
    EXPECT_EQ(ticks_.back().state, "下载失败请重试或官网下载");
    ExpectFailurePanel(NoSizeFailureMessage());
    EXPECT_EQ(opened_, std::vector<Text>{StartupConfig.WebPageAddress});
}

// The space test against the bytes still missing, at its edge: free space
// equal to them passes (whole megabytes, within the tolerance), a megabyte
// less does not.
TEST_F(DownloadRoadTest, TheSpaceTestLetsFreeSpaceEqualToTheMissingBytesPass) {
    progressMs_ = 100;
    ChooseFolder(FolderText());
    for (const std::uint64_t freeMb : {5u, 4u}) {
        SCOPED_TRACE(freeMb);
        // Its size and no byte: all of it is missing.
        testing::PackageServer server({.content = "", .announcedSize = 5 << 20, .bytesPerSecond = 1});
        CloudConfig.ShareAddress = server.Url();
        PretendFreeSpace(freeMb << 20);
        Window().SetTimerPeriod(kProgressTimer, 0);
        Ctl(kPages).SetCurrentPage(kLocationPage);
        Click(kStartDownloadButton);
        Text gid = DownloadTask.TaskGid;
        ASSERT_TRUE(RunUntil(
            [&] {
                return TellStatus(gid).TotalLengthText == "5242880" && !ticks_.empty() &&
                       ticks_.back().progress.find("/5MB") != std::string::npos;
            },
            20s));
        RunHealthCheckNow();
        EXPECT_EQ(DownloadTask.FreeSpaceMb, static_cast<std::int64_t>(freeMb));
        if (freeMb == 5) {
            // Not the space case: the stall case found the download standing still.
            EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
            ExpectFailurePanel(StallFailureMessage());
        } else {
            EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
            ExpectFailurePanel(Gbk("错误ID后8位：") + "89abcdef\r\n" + Gbk("提示：需要5MB 当前选择位置剩余4MB") +
                               "\r\n" + Gbk("剩余空间不足，请更换下载位置"));
        }
        EXPECT_EQ(EngineTaskCount(), 0);
        ticks_.clear();
    }
}

// Another account of the machine.
constexpr uid_t kNobody = 65534;

// Makes the folder (and its parents) and gives it its owner and mode.
void MakeFolderOf(const fs::path& folder, uid_t owner, gid_t group, fs::perms mode) {
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), owner, group), 0);
    fs::permissions(folder, mode);
}

constexpr fs::perms kOpen = fs::perms::all;
constexpr fs::perms kOpenSticky = fs::perms::all | fs::perms::sticky_bit;
constexpr fs::perms kClosed = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
constexpr fs::perms kGroupWritable = kClosed | fs::perms::group_write;

// A download folder, or a package already in it, that another account can
// change is refused at the press, before anything else: that account could
// put a package of the right name and size there (the engine takes it as
// complete and sends nothing), which the program would install and whose
// start.sh "立即体验" would start as the user.
TEST_F(DownloadRoadTest, AFolderOrPackageThatAnotherAccountCanChangeIsRefusedAtThePress) {
    if (::geteuid() != 0) GTEST_SKIP() << "another account's files are made with root's chown";
    const std::string content = testing::MakePackageBytes(64 << 10);
    testing::PackageServer server({.content = content});
    CloudConfig.ShareAddress = server.Url();
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    struct Case {
        const char* why;
        const char* folder;  // under the case's own folder
        std::function<void(const fs::path& base)> make;
        const char* packageName = "客户端 包.7z";
    };
    // A package of the exact size and name, of that owner.
    const auto plant = [&](const fs::path& folder, uid_t owner) {
        std::ofstream(folder / "客户端 包.7z") << content;
        ASSERT_EQ(::chown((folder / "客户端 包.7z").c_str(), owner, owner), 0);
    };
    const Case cases[] = {
        {"another account's folder, open to all", "他人",
         [&](const fs::path& base) {
             MakeFolderOf(base / "他人", kNobody, kNobody, kOpen);
             plant(base / "他人", kNobody);
         }},
        {"another account's folder", "他人",
         [&](const fs::path& base) {
             MakeFolderOf(base / "他人", kNobody, kNobody, kClosed);
             plant(base / "他人", kNobody);
         }},
        {"the user's folder, open to all", "公开",
         [&](const fs::path& base) { MakeFolderOf(base / "公开", user, group, kOpen); }},
        // Anyone may put the package there before the engine does.
        {"a sticky folder open to all, as /tmp", "tmp",
         [&](const fs::path& base) { MakeFolderOf(base / "tmp", 0, 0, kOpenSticky); }},
        {"writable by a group that is not the user's alone", "组",
         [&](const fs::path& base) { MakeFolderOf(base / "组", user, kNobody, kGroupWritable); }},
        {"inside a folder open to all", "公共/下载",
         [&](const fs::path& base) {
             MakeFolderOf(base / "公共", kNobody, kNobody, kOpen);
             MakeFolderOf(base / "公共/下载", user, group, kClosed);
         }},
        {"inside another account's folder", "他的/下载",
         [&](const fs::path& base) {
             MakeFolderOf(base / "他的", kNobody, kNobody, kClosed);
             MakeFolderOf(base / "他的/下载", user, group, kClosed);
         }},
        {"not yet made, inside another account's folder", "他的/新",
         [&](const fs::path& base) { MakeFolderOf(base / "他的", kNobody, kNobody, kOpen); }},
        {"through another account's link in a sticky folder", "tmp/链接",
         [&](const fs::path& base) {
             MakeFolderOf(base / "tmp", 0, 0, kOpenSticky);
             MakeFolderOf(base / "我的", user, group, kClosed);
             fs::create_directory_symlink(base / "我的", base / "tmp/链接");
             ASSERT_EQ(::lchown((base / "tmp/链接").c_str(), kNobody, kNobody), 0);
         }},
        {"another account's package in the user's folder", "下载",
         [&](const fs::path& base) {
             MakeFolderOf(base / "下载", user, group, kClosed);
             plant(base / "下载", kNobody);
         }},
        {"a package that is a link", "下载",
         [&](const fs::path& base) {
             MakeFolderOf(base / "下载", user, group, kClosed);
             std::ofstream(base / "其他.7z") << content;
             fs::create_symlink(base / "其他.7z", base / "下载/客户端 包.7z");
         }},
        {"a package that others may write", "下载",
         [&](const fs::path& base) {
             MakeFolderOf(base / "下载", user, group, kClosed);
             plant(base / "下载", user);
             fs::permissions(base / "下载/客户端 包.7z", fs::perms::others_write, fs::perm_options::add);
         }},
        {"another account's resume file", "下载",
         [&](const fs::path& base) {
             MakeFolderOf(base / "下载", user, group, kClosed);
             std::ofstream(base / "下载/客户端 包.7z") << content.substr(0, 100);
             std::ofstream(base / "下载/客户端 包.7z.aria2") << "resume";
             ASSERT_EQ(::chown((base / "下载/客户端 包.7z.aria2").c_str(), kNobody, kNobody), 0);
         }},
        {"the package's own folder is open to all", "下载",
         [&](const fs::path& base) {
             MakeFolderOf(base / "下载", user, group, kClosed);
             MakeFolderOf(base / "下载/客户端", kNobody, kNobody, kOpen);
         },
         "客户端/客户端 包.7z"},
    };
    Click(kStartInstallButton);
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const fs::path base = home_.Path() / ("case " + std::to_string(++number));
        MakeFolderOf(base, user, group, kClosed);
        c.make(base);
        StartupConfig.PackageFileName = Utf8ToGbk(c.packageName);
        const fs::path folder = base / c.folder;
        const std::string packageBefore = FileText(folder / c.packageName);
        Ctl(kInfoPanel).SetVisible(false);
        Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(folder.string() + "/"));
        Click(kStartDownloadButton);
        EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
        EXPECT_EQ(TextOf(kInfoText), "目录无效");
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
        EXPECT_EQ(installations_, 0);
        EXPECT_FALSE(TimerRuns(kProgressTimer));
        EXPECT_EQ(DownloadTask.TaskGid, "");
        EXPECT_EQ(TextOf(kInstallFolderEdit), "");
        EXPECT_EQ(FileText(folder / c.packageName), packageBefore);
        EXPECT_FALSE(fs::exists(base / "他的/新"));  // nothing is made there
    }
    EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录"), "none"), "none");
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(EngineTaskCount(), 0);

    // An install folder that another account can change, with a complete
    // package of the user's: named before (the download folder's press keeps
    // it), and chosen in install mode.
    StartupConfig.PackageFileName = Gbk("客户端 包.7z");
    fs::create_directories(downloads_);
    std::ofstream(Package()) << content;
    MakeFolderOf(home_.Path() / "他人安装", kNobody, kNobody, kOpen);
    const Text theirs = Utf8ToGbk((home_.Path() / "他人安装").string());
    Ctl(kDownloadFolderEdit).SetText(FolderText());
    Ctl(kInstallFolderEdit).SetText(theirs);
    Ctl(kInfoPanel).SetVisible(false);
    Click(kStartDownloadButton);
    EXPECT_EQ(TextOf(kInfoText), "目录无效");
    Ctl(kInfoPanel).SetVisible(true);
    Ctl(kInstallErrorReadButton).SetVisible(true);
    Click(kInstallErrorReadButton);
    Ctl(kInstallFolderEdit).SetText(theirs);
    Click(kStartDownloadButton);
    EXPECT_EQ(TextOf(kInfoText), "目录无效");
    EXPECT_EQ(installations_, 0);
}

// The user's own folders, and root's, work as before: in a sticky folder open
// to all (as /tmp), writable by the user's own private group, or reached
// through a link of the user's.
TEST_F(DownloadRoadTest, TheUsersOwnFoldersAndRootsWorkAsBefore) {
    if (::geteuid() != 0) GTEST_SKIP() << "the sticky folder is made with root's chown";
    testing::PackageServer server({.content = "unused"});
    CloudConfig.ShareAddress = server.Url();
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    struct Case {
        const char* why;
        fs::path folder;
    };
    const fs::path sticky = home_.Path() / "tmp";
    MakeFolderOf(sticky, 0, 0, kOpenSticky);
    MakeFolderOf(sticky / "我的", user, group, kClosed);
    MakeFolderOf(home_.Path() / "组", user, group, kGroupWritable);
    MakeFolderOf(home_.Path() / "真的", user, group, kClosed);
    fs::create_directory_symlink(home_.Path() / "真的", home_.Path() / "链接");
    Click(kStartInstallButton);
    for (const Case& c : {Case{"in a sticky folder", sticky / "我的"},
                          // root's group is root's alone
                          Case{"writable by the user's private group", home_.Path() / "组"},
                          Case{"through a link", home_.Path() / "链接"}}) {
        SCOPED_TRACE(c.why);
        fs::create_directories(c.folder);
        std::ofstream(c.folder / "客户端 包.7z") << "a complete package";
        const int installed = installations_;
        Ctl(kPages).SetCurrentPage(kLocationPage);
        Ctl(kInfoPanel).SetVisible(false);
        Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(c.folder.string() + "/"));
        Click(kStartDownloadButton);
        EXPECT_FALSE(Ctl(kInfoPanel).IsVisible()) << TextOf(kInfoText);
        EXPECT_EQ(installations_, installed + 1);
        Ctl(kInstallFolderEdit).SetText("");
    }
}

// The levels of a folder that the press makes are the user's and closed to
// others' writing whatever the file-creation mask, so they pass the press's
// own check: here an install folder made under the mask 000.
TEST_F(DownloadRoadTest, TheFolderThePressMakesPassesItsOwnCheckWhateverTheMask) {
    testing::PackageServer server({.content = "unused"});
    CloudConfig.ShareAddress = server.Url();
    fs::create_directories(downloads_);
    std::ofstream(Package()) << "a complete package";
    Click(kStartInstallButton);
    Ctl(kDownloadFolderEdit).SetText(FolderText());
    Ctl(kInfoPanel).SetVisible(true);
    Ctl(kInstallErrorReadButton).SetVisible(true);
    Click(kInstallErrorReadButton);
    const fs::path install = home_.Path() / "新" / "安装";
    Ctl(kInstallFolderEdit).SetText(Utf8ToGbk(install.string()));
    const mode_t mask = ::umask(0);
    Click(kStartDownloadButton);
    ::umask(mask);
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible()) << TextOf(kInfoText);
    EXPECT_EQ(installations_, 1);
    for (const fs::path& level : {home_.Path() / "新", install})
        EXPECT_EQ(fs::status(level).permissions(), kClosed) << level;
}

}  // namespace
}  // namespace qinglan
