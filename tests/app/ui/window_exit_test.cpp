// Leaving through the main window: the close button keeps or removes the
// working folder by page, and "立即体验" starts the installed program.
#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>
#include <fstream>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/main_window_fixture.h"
#include "platform/files.h"
#include "platform/ini_file.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace main_window;
using namespace std::chrono_literals;
using WindowExitTest = testing::MainWindowTest;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(WindowExitTest, CloseRemovesTheWorkingFolderOnlyOnTheFinishedPage) {
    struct Case {
        int page;
        bool music;  // the music box shows (music is configured)
        bool workingFolderStays;
    };
    for (const Case& c :
         {Case{kWelcomePage, true, true}, Case{kLocationPage, false, true}, Case{kProgressPage, true, true},
          Case{kFinishedPage, true, false}, Case{kFinishedPage, false, false}}) {
        SCOPED_TRACE(::testing::Message() << "page " << c.page << (c.music ? " with" : " without") << " music");
        CreateMainWindow([] {}).Load();
        PrepareWorkingFolder();
        ASSERT_TRUE(platform::WriteIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录"), Gbk("/游戏/")));
        ASSERT_TRUE(platform::WriteFileBytes(MusicFilePath(), TextToBytes("ID3")));
        Ctl(kMusicBox).SetVisible(c.music);
        Ctl(kPages).SetCurrentPage(c.page);
        Window().SetTimerPeriod(kProgressTimer, 1000);
        bool destroyed = false;
        QObject::connect(&Window(), &platform::Form::Destroyed, [&destroyed] { destroyed = true; });

        Click(kCloseButton);
        EXPECT_EQ(Window().TimerPeriod(kProgressTimer), 0);
        EXPECT_TRUE(RunUntil([&] { return destroyed; }, 5s));
        EXPECT_EQ(platform::FileExists(WorkingFolder()), c.workingFolderStays);
        EXPECT_EQ(platform::FileExists(SettingsFilePath()), c.workingFolderStays);
        if (c.workingFolderStays) {
            EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录")), Gbk("/游戏/"));
            // Without music nothing of it is touched.
            EXPECT_EQ(platform::FileExists(MusicFilePath()), !c.music);
        }
    }
}

TEST_F(WindowExitTest, LaunchStartsAnExecutableInItsFolderAndHandsOtherFilesToTheOpener) {
    const fs::path install = home_.Path() / "安装 目录";
    fs::create_directories(install / "游戏");
    const auto writeProgram = [](const fs::path& path) {
        // Writes where it was started, so the test sees its working folder.
        std::ofstream(path) << "#!/bin/sh\npwd > \"$0.started\"\n";
        fs::permissions(path, fs::perms::owner_all);
    };
    writeProgram(install / "游戏" / "启动.sh");
    writeProgram(install / "start.sh");
    std::ofstream(install / "readme.txt") << "text";

    // The install folder as typed (with or without its "/") or as the picker
    // leaves it, and names from the cloud document with a "/" too many: one
    // "/" joins each folder to the name in it.
    const std::string folder = install.string();
    struct Case {
        std::string installFolder;
        const char* folderName;
        const char* programName;
        std::string target;
        fs::path startedIn;  // empty: handed to the opener
    };
    for (const Case& c : {Case{folder + "/", "游戏", "启动.sh", folder + "/游戏/启动.sh", install / "游戏"},
                          Case{folder, "", "start.sh", folder + "/start.sh", install},
                          Case{folder, "游戏/", "/启动.sh", folder + "/游戏/启动.sh", install / "游戏"},
                          Case{folder + "/", "", "readme.txt", folder + "/readme.txt", {}},
                          Case{folder, "游戏", "missing.exe", folder + "/游戏/missing.exe", {}}}) {
        SCOPED_TRACE(c.installFolder + " | " + c.folderName + " | " + c.programName);
        CreateMainWindow([] {}).Load();
        CloudConfig.ProgramFolderName = Utf8ToGbk(c.folderName);
        CloudConfig.MainProgramName = Utf8ToGbk(c.programName);
        Ctl(kInstallFolderEdit).SetText(Utf8ToGbk(c.installFolder));
        Ctl(kPages).SetCurrentPage(kFinishedPage);
        opened_.clear();
        bool destroyed = false;
        QObject::connect(&Window(), &platform::Form::Destroyed, [&destroyed] { destroyed = true; });

        Click(kLaunchNowButton);
        EXPECT_TRUE(RunUntil([&] { return destroyed; }, 5s));
        if (c.startedIn.empty()) {
            ASSERT_EQ(opened_.size(), 1u);
            EXPECT_EQ(GbkToUtf8(opened_[0]), c.target);
        } else {
            EXPECT_TRUE(opened_.empty());
            const fs::path marker = c.target + ".started";
            ASSERT_TRUE(RunUntil([&] { return FileText(marker).size() > 0; }, 10s));
            EXPECT_EQ(FileText(marker), c.startedIn.string() + "\n");
            fs::remove(marker);
        }
    }
    // Leaving this way keeps the working folder, even from the finished page.
    EXPECT_TRUE(platform::FileExists(WorkingFolderFile("aria2c")));
}

// A double click, or a press of the other button, while the window is on its
// way out (its fade lets clicks run on a display): the installed program
// starts once, and the close button's clean-up does not take the working
// folder that "立即体验" leaves.
TEST_F(WindowExitTest, APressWhileTheWindowLeavesDoesNothing) {
    const fs::path install = home_.Path() / "安装";
    fs::create_directories(install);
    std::ofstream(install / "readme.txt") << "text";
    for (const char* second : {kLaunchNowButton, kCloseButton}) {
        SCOPED_TRACE(second);
        CreateMainWindow([] {}).Load();
        PrepareWorkingFolder();
        CloudConfig.ProgramFolderName.clear();
        CloudConfig.MainProgramName = Gbk("readme.txt");
        Ctl(kInstallFolderEdit).SetText(Utf8ToGbk(install.string()));
        Ctl(kPages).SetCurrentPage(kFinishedPage);
        opened_.clear();
        bool destroyed = false;
        QObject::connect(&Window(), &platform::Form::Destroyed, [&destroyed] { destroyed = true; });

        Click(kLaunchNowButton);
        Click(second);  // before the window has gone
        EXPECT_TRUE(RunUntil([&] { return destroyed; }, 5s));
        EXPECT_EQ(opened_.size(), 1u);
        EXPECT_TRUE(platform::FileExists(WorkingFolderFile("aria2c")));
    }
}

}  // namespace
}  // namespace qinglan
