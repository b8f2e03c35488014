// The folder page through the real main window: the remembered download
// folder, the folder picker in both modes, and the small handlers around it.
#include <gtest/gtest.h>

#include <QWidget>

#include <filesystem>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/main_window_fixture.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/special_folders.h"

namespace qinglan {
namespace {

using namespace main_window;
using LocationPageTest = testing::MainWindowTest;

TEST_F(LocationPageTest, BothWaysOntoThePageProposeTheRememberedFolder) {
    struct Case {
        const char* settings;  // the settings file's text (UTF-8); nullptr: no file
        Text expected;
    };
    const Case cases[] = {
        {nullptr, platform::ProgramFolder()},
        // The file holds only the engine's secret: no folder was stored yet.
        {"[配置]\r\n引擎密钥=4096\r\n", platform::ProgramFolder()},
        {"[配置]\r\n引擎密钥=4096\r\n下载目录=/游戏/青岚 下载/\r\n", Gbk("/游戏/青岚 下载/")},
        {"[配置]\r\n下载目录=\r\n", ""},
    };
    for (const char* entry : {kStartInstallButton, kCustomInstallLabel}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(entry) + " with " + (c.settings ? c.settings : "no file"));
            platform::DeleteFileAt(SettingsFilePath());
            if (c.settings) {
                ASSERT_TRUE(platform::WriteFileBytes(SettingsFilePath(), TextToBytes(Utf8ToGbk(c.settings))));
            }
            Ctl(kInstallFolderEdit).SetText("/kept/");
            Ctl(kPages).SetCurrentPage(kWelcomePage);
            Click(entry);
            EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
            EXPECT_EQ(Ctl(kDownloadFolderEdit).GetText(), c.expected);
            EXPECT_EQ(TextOf(kInstallFolderEdit), "/kept/");
        }
    }
}

TEST_F(LocationPageTest, BrowseInDownloadModeEndsTheFolderWithASeparator) {
    Click(kStartInstallButton);
    struct Case {
        Text answer;
        Text expected;
    };
    for (const Case& c : {Case{Gbk("/数据/游戏"), Gbk("/数据/游戏/")}, Case{"/", "/"}, Case{"/srv/a/", "/srv/a/"}}) {
        folderAnswers_.push_back(c.answer);
        Click(kBrowseButton);
        EXPECT_EQ(Ctl(kDownloadFolderEdit).GetText(), c.expected);
        EXPECT_TRUE(Ctl(kStartDownloadButton).IsVisible());
        EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
    }
    ASSERT_EQ(pickerTitles_.size(), 3u);
    EXPECT_EQ(pickerTitles_[0], Gbk("选择下载目录"));
}

TEST_F(LocationPageTest, ACancelledPickerEmptiesTheBoxAndHidesTheStartButtonUntilAFolderIsChosen) {
    Click(kStartInstallButton);
    Click(kBrowseButton);  // no answer: cancelled
    EXPECT_EQ(TextOf(kDownloadFolderEdit), "");
    EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
    EXPECT_TRUE(Ctl(kInfoText).IsVisible());
    EXPECT_EQ(TextOf(kInfoText), "目录无效");
    EXPECT_FALSE(Ctl(kStartDownloadButton).IsVisible());

    Click(kInfoReadButton);
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
    folderAnswers_.push_back("/tmp");
    Click(kBrowseButton);
    EXPECT_EQ(TextOf(kDownloadFolderEdit), "/tmp/");
    EXPECT_TRUE(Ctl(kStartDownloadButton).IsVisible());
}

TEST_F(LocationPageTest, InstallModePicksTheInstallFolderForTheRestOfTheRun) {
    // A finished download waits for an install folder: the panel's second button.
    Ctl(kPages).SetCurrentPage(kProgressPage);
    Ctl(kInfoPanel).SetVisible(true);
    Ctl(kInfoReadButton).SetVisible(false);
    Ctl(kInstallErrorReadButton).SetVisible(true);
    Ctl(kDownloadFolderEdit).SetText("/dl");
    Click(kInstallErrorReadButton);
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
    EXPECT_FALSE(Ctl(kInstallErrorReadButton).IsVisible());
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kLocationPage);
    EXPECT_EQ(TextOf(kFolderLabel), "安装位置：");
    EXPECT_EQ(TextOf(kStartDownloadButton), "开始安装");
    EXPECT_TRUE(Ctl(kInstallFolderEdit).IsVisible());
    EXPECT_FALSE(Ctl(kDownloadFolderEdit).IsVisible());

    folderAnswers_.push_back(Gbk("/安装/目录"));
    Click(kBrowseButton);
    ASSERT_EQ(pickerTitles_.size(), 1u);
    EXPECT_EQ(pickerTitles_[0], Gbk("选择安装目录"));
    EXPECT_EQ(TextOf(kInstallFolderEdit), "/安装/目录/");
    EXPECT_EQ(TextOf(kDownloadFolderEdit), "/dl/");  // both boxes, whatever the mode

    // A failure's details may still be open in the panel.
    Ctl(kInfoPanel).SetVisible(true);
    Ctl(kInfoDetails).SetVisible(true);
    Ctl(kInfoText).SetVisible(false);
    Click(kBrowseButton);  // cancelled
    EXPECT_EQ(TextOf(kInstallFolderEdit), "");
    EXPECT_EQ(TextOf(kInfoText), "目录无效");
    EXPECT_TRUE(Ctl(kInfoText).IsVisible());
    EXPECT_FALSE(Ctl(kInfoDetails).IsVisible());
    EXPECT_FALSE(Ctl(kStartDownloadButton).IsVisible());

    // Back and in again: still install mode.
    Click(kInfoReadButton);
    Click(kBackButton);
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kWelcomePage);
    Click(kStartInstallButton);
    EXPECT_EQ(TextOf(kStartDownloadButton), "开始安装");
}

TEST_F(LocationPageTest, NoticesShowTheAnnouncement) {
    CloudConfig.AnnouncementText = Gbk("公告\r\n第二行");
    Ctl(kInstallErrorReadButton).SetVisible(true);
    Ctl(kInfoReadButton).SetVisible(false);
    Click(kWelcomeNoticeLabel);
    EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
    EXPECT_EQ(Ctl(kInfoText).GetText(), CloudConfig.AnnouncementText);
    // The welcome page's notice leaves the buttons as they are.
    EXPECT_TRUE(Ctl(kInstallErrorReadButton).IsVisible());
    EXPECT_FALSE(Ctl(kInfoReadButton).IsVisible());

    Ctl(kInfoPanel).SetVisible(false);
    Click(kStartInstallButton);
    Click(kLocationNoticeLabel);
    EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
    EXPECT_EQ(Ctl(kInfoText).GetText(), CloudConfig.AnnouncementText);
    EXPECT_TRUE(Ctl(kInfoReadButton).IsVisible());
    EXPECT_FALSE(Ctl(kInstallErrorReadButton).IsVisible());
    Click(kInfoReadButton);
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
}

TEST_F(LocationPageTest, MinimiseButtonMinimisesTheWindow) {
    Click(kMinimizeButton);
    RunUntil([this] { return Window().Window()->isMinimized(); }, std::chrono::seconds(2));
    EXPECT_TRUE(Window().Window()->isMinimized());
}

}  // namespace
}  // namespace qinglan
