// From the press of the start button to the installed package through the
// real main window: the real engine downloads a real 7z package from the
// loopback address, and the installation extracts it, at once on completion
// or after the user has confirmed the install folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/install/installation_module.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/main_window_fixture.h"
#include "helpers/package_server.h"
#include "platform/ini_file.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace main_window;
using namespace std::chrono_literals;

class RoadToInstallationOnce : public testing::MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        InitInstallationModule();  // the real installation
        ASSERT_TRUE(
            platform::WriteIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"), "4096"));
        ASSERT_TRUE(LaunchEngineOnFreePorts());
        StartupConfig.PackageFileName = Gbk("客户端 包.7z");
        CloudConfig.ProviderName = Gbk("直连");
        downloads_ = home_.Path() / "下载 目录";
    }

    fs::path downloads_;
};

class RoadToInstallation : public RoadToInstallationOnce, public ::testing::WithParamInterface<bool> {};

TEST_P(RoadToInstallation, TheDownloadedPackageIsInstalled) {
    const bool autoInstall = GetParam();
    const fs::path source = home_.Path() / "source";
    testing::WriteSampleTree(source);
    const fs::path made = home_.Path() / "made.7z";
    testing::RunTool("cd " + testing::Quoted(source) + " && 7z a -t7z " + testing::Quoted(made) + " .");
    testing::PackageServer server({.content = testing::ReadFile(made), .bytesPerSecond = 256 << 10});
    CloudConfig.ShareAddress = server.Url();

    // Completion and what the progress timer's handler did in that tick.
    bool completed = false;
    int pageAtCompletion = -1;
    Text stateAtCompletion;
    Window().Bind(kProgressTimer, platform::FormEvent::PeriodElapsed, [&] {
        if (completed || Window().TimerPeriod(kProgressTimer) != 0) return;
        completed = true;
        pageAtCompletion = Ctl(kPages).CurrentPage();
        stateAtCompletion = Ctl(kStateLabel).GetText();
    });

    Click(kStartInstallButton);
    folderAnswers_.push_back(Utf8ToGbk(downloads_.string() + "/"));
    Click(kBrowseButton);
    Click(kStartDownloadButton);
    if (!autoInstall) Click(kAutoInstallBox);
    ASSERT_TRUE(RunUntil([&] { return completed; }, 60s));

    if (autoInstall) {
        // In the same tick: "正在安装", the extraction, the finished page.
        EXPECT_EQ(pageAtCompletion, kFinishedPage);
        EXPECT_EQ(stateAtCompletion, Gbk("正在安装"));
    } else {
        EXPECT_EQ(pageAtCompletion, kProgressPage);
        EXPECT_FALSE(fs::exists(downloads_ / "readme.txt"));
        Click(kInstallErrorReadButton);  // the folder page in install mode
        EXPECT_EQ(TextOf(kStartDownloadButton), "开始安装");
        Click(kStartDownloadButton);  // the package is complete: it is installed
    }
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kFinishedPage);
    EXPECT_EQ(GbkToUtf8(Window().Caption()), "安装完成");
    // The install folder is the download folder, which the start button proposed.
    testing::FolderTree installed = testing::Tree(downloads_);
    installed.erase("客户端 包.7z");
    EXPECT_EQ(installed, testing::Tree(source)) << testing::Describe(installed);
    EXPECT_TRUE(opened_.empty());
}

INSTANTIATE_TEST_SUITE_P(AutomaticInstallation, RoadToInstallation, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Ticked" : "NotTicked"; });

// A folder's name reaches the engine, the installation and the start of the
// installed program as the user typed it. A "\\" is a character of a name
// here, not a separator (the engine used to get it as "/", and saved the
// package where the installation did not look); a line end and a tab are
// carried as well.
class FolderNameAsTyped : public RoadToInstallationOnce, public ::testing::WithParamInterface<const char*> {};

TEST_P(FolderNameAsTyped, ReachesTheEngineTheInstallationAndTheInstalledProgram) {
    const fs::path source = home_.Path() / "source";
    testing::WriteSampleTree(source);
    std::ofstream(source / "start.sh") << "#!/bin/sh\npwd > \"$0.started\"\n";
    fs::permissions(source / "start.sh", fs::perms::owner_all);
    const fs::path made = home_.Path() / "made.7z";
    testing::RunTool("cd " + testing::Quoted(source) + " && 7z a -t7z " + testing::Quoted(made) + " .");
    testing::PackageServer server({.content = testing::ReadFile(made)});
    CloudConfig.ShareAddress = server.Url();
    CloudConfig.MainProgramName = "start.sh";
    const fs::path folder = home_.Path() / "下载" / GetParam();

    Click(kStartInstallButton);
    Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(folder.string() + "/"));
    Click(kStartDownloadButton);
    ASSERT_TRUE(RunUntil([this] { return Ctl(kPages).CurrentPage() == kFinishedPage; }, 60s));
    testing::FolderTree installed = testing::Tree(folder);
    installed.erase("客户端 包.7z");
    EXPECT_EQ(installed, testing::Tree(source)) << testing::Describe(installed);
    // Nothing went anywhere else: the one folder under 下载 is the typed one.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_.Path() / "下载"), fs::directory_iterator()), 1);

    Click(kLaunchNowButton);
    const fs::path marker = folder / "start.sh.started";
    ASSERT_TRUE(RunUntil([&] { return fs::exists(marker) && fs::file_size(marker) > 0; }, 10s));
    EXPECT_EQ(testing::ReadFile(marker), folder.string() + "\n");
}

const char* const kTypedNames[] = {"back\\slash", "line\nend", "tab\there"};
const char* const kCaseNames[] = {"Backslash", "LineEnd", "Tab"};

INSTANTIATE_TEST_SUITE_P(Names, FolderNameAsTyped, ::testing::ValuesIn(kTypedNames),
                         [](const auto& info) { return std::string(kCaseNames[info.index]); });

}  // namespace
}  // namespace qinglan
