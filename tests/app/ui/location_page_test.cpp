// The folder page through the real main window: the remembered download
// folder, the folder picker in both modes, and the small handlers around it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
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
    // Each picker was asked to open where the box pointed.
    EXPECT_EQ(pickerStarts_, (std::vector<Text>{platform::ProgramFolder(), Gbk("/数据/游戏/"), "/"}));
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
    EXPECT_EQ(pickerStarts_[0], "");  // the install folder's box was empty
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

// The announcement box keeps its place and size; its text starts at the
// top, wraps at the box's width, and scrolls when it is longer than the box.
TEST_F(LocationPageTest, TheWholeAnnouncementCanBeReadInItsBox) {
    auto* box = qobject_cast<QPlainTextEdit*>(Ctl(kInfoText).Widget());
    ASSERT_NE(box, nullptr);
    QScrollBar* scroll = box->verticalScrollBar();
    struct Case {
        std::string text;
        bool scrolls;
    };
    std::string lines;
    for (int i = 1; i <= 12; ++i) lines += "第" + std::to_string(i) + "行：请在开始下载之前阅读本公告。\r\n";
    const std::string address = "https://example.com/" + std::string(120, 'a') + "/end";
    for (const Case& c :
         {Case{"短公告", false}, Case{lines, true}, Case{address + " " + address + " " + address, true}}) {
        SCOPED_TRACE(c.text);
        CloudConfig.AnnouncementText = Utf8ToGbk(c.text);
        Click(kWelcomeNoticeLabel);
        QCoreApplication::processEvents();
        EXPECT_EQ(Ctl(kInfoText).GetText(), CloudConfig.AnnouncementText);
        EXPECT_EQ(box->geometry(), QRect(15, 16, 384, 72));
        // Every line as wide as the box at most: a word too long for a line is cut.
        for (QTextBlock block = box->document()->firstBlock(); block.isValid(); block = block.next())
            for (int i = 0; i < block.layout()->lineCount(); ++i)
                EXPECT_LE(block.layout()->lineAt(i).naturalTextWidth(), box->viewport()->width());
        // The first line at the top of the box.
        EXPECT_EQ(scroll->value(), 0);
        QTextCursor start(box->document());
        EXPECT_EQ(box->cursorRect(start).top(), 0);
        EXPECT_EQ(scroll->maximum() > 0, c.scrolls);
        if (!c.scrolls) continue;
        // Scrolled to its end, the last line shows inside the box.
        scroll->setValue(scroll->maximum());
        QTextCursor end(box->document());
        end.movePosition(QTextCursor::End);
        const QRect lastShown = box->cursorRect(end);
        EXPECT_GE(lastShown.top(), 0);
        EXPECT_LE(lastShown.bottom(), box->viewport()->height());
    }
    // A new text shows from its top again.
    CloudConfig.AnnouncementText = Utf8ToGbk(lines);
    Click(kWelcomeNoticeLabel);
    EXPECT_EQ(scroll->value(), 0);
}

TEST_F(LocationPageTest, MinimiseButtonMinimisesTheWindow) {
    Click(kMinimizeButton);
    RunUntil([this] { return Window().Window()->isMinimized(); }, std::chrono::seconds(2));
    EXPECT_TRUE(Window().Window()->isMinimized());
}

}  // namespace
}  // namespace qinglan
