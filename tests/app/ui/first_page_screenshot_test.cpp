// The first page with a long announcement, and the folder picker, on a real
// (virtual) X display without a compositing manager (so without a shadow): the announcement box scrolled to its top and
// to its end, and Qt's folder dialog in Chinese, opened where the folder box points. The screenshots are kept as test
// outputs (test-output/first-page/).
//
// The test runs itself a second time as a child on a display of its own; the
// child drives the main window and takes the shots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/common/program_values.h"
#include "app/ui/location_page.h"
#include "app/ui/main_window.h"
#include "app/ui/small_handlers.h"
#include "app/ui/window_shadow.h"
#include "base/gbk.h"
#include "helpers/temp_folder.h"
#include "helpers/virtual_display.h"
#include "platform/runtime/layered_window.h"
#include "platform/runtime/qt_translations.h"
#include "platform/runtime/skinned_window.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace main_window;
using namespace qinglan::testing;

constexpr char kChildVariable[] = "QINGLAN_FIRST_PAGE_SCREENSHOTS";
const fs::path kOutput = fs::path(QINGLAN_TEST_OUTPUT_DIR) / "first-page";
// The announcement box on the screen: the window at 50, 50, the panel at
// 220, 226 in it, the box at 15, 16 in the panel.
const QRect kBox(50 + 220 + 15, 50 + 226 + 16, 384, 72);

// Lets the windows paint and the display show what they painted.
void LetTheDisplayCatchUp() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 400) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Waits until the window shows on the display; a window that the window
// manager did not take up is shown once more.
void WaitUntilShown(QWidget* window) {
    QElapsedTimer clock;
    clock.start();
    for (int attempt = 1; attempt <= 3; ++attempt) {
        while (clock.elapsed() < attempt * 3000) {
            QCoreApplication::processEvents();
            if (window->windowHandle() && window->windowHandle()->isExposed() &&
                QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(kBox.center()).lightness() > 200)
                return;
            QThread::msleep(20);
        }
        window->hide();
        window->show();
    }
}

void SaveScreen(const std::string& name) {
    LetTheDisplayCatchUp();
    ASSERT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, 0, 0, kShotWidth, kShotHeight)
                    .save(QString::fromStdString((kOutput / name).string())));
}

std::string LongAnnouncement() {
    std::string text = "【公告】青岚下载器的第一行：欢迎使用，本行在框的最上方。\r\n";
    for (int i = 2; i <= 9; ++i)
        text += "第" + std::to_string(i) + "行：下载之前请确认所选位置有足够的剩余空间，下载完成后自动安装。\r\n";
    return text + "最后一行：祝您游戏愉快！";
}

// The folder picker as the browse button opens it: shot, checked and cancelled.
void ShootTheFolderPicker(const fs::path& existing) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(window);
            if (seen || !dialog || !dialog->isVisible()) continue;
            seen = true;
            poll.stop();
            dialog->move(50 + 100, 50 + 40);
            SaveScreen("folder-picker.png");
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("选择下载目录"));
            EXPECT_EQ(dialog->directory().absolutePath().toStdString(), existing.string());
            QStringList buttons;
            for (const QPushButton* button : dialog->findChildren<QPushButton*>()) buttons << button->text();
            EXPECT_TRUE(buttons.contains(QString::fromUtf8("取消"))) << buttons.join('|').toStdString();
            dialog->reject();
        }
    });
    poll.start(50);
    OnBrowseMouseDown();
    EXPECT_TRUE(seen) << "no folder dialog showed";
}

// The child: the main window on the display.
void TakeTheShots() {
    TempFolder temp;
    temp.UseAsAppData();
    platform::ApplyKitStyle();
    ASSERT_TRUE(platform::LoadQtTranslations());
    platform::Form& window = CreateMainWindow([] {});
    QFile picture(":/background.png");
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const QByteArray bytes = picture.readAll();
    window.Ctl(kSkin).SetPicture(ByteArray(bytes.begin(), bytes.end()));
    window.Load();
    // This display has no compositing manager: no shadow, which would be a
    // black frame around the window.
    EXPECT_EQ(SetWindowShadow(window.Window(), 5), 0);
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<platform::LayeredWindow*>(top), nullptr);

    CloudConfig.AnnouncementText = Utf8ToGbk(LongAnnouncement());
    OnWelcomeNoticeMouseDown();
    WaitUntilShown(window.Window());
    SaveScreen("announcement-top.png");
    auto* box = qobject_cast<QPlainTextEdit*>(window.Ctl(kInfoText).Widget());
    ASSERT_NE(box, nullptr);
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    SaveScreen("announcement-end.png");

    // The folder page, its box pointing below a folder that exists.
    window.Ctl(kInfoPanel).SetVisible(false);
    OnStartInstallClicked();
    const fs::path existing = temp.Path() / "游戏 下载";
    fs::create_directories(existing);
    window.Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk((existing / "新的" / "目录").string()));
    ShootTheFolderPicker(existing);
}

// The share of dark pixels (the text's) in a band of rows of the box, whose
// ground is light; -1 when the band is not mostly light (no panel there).
double TextShare(const QImage& shot, int top, int rows) {
    int dark = 0, light = 0;
    for (int y = kBox.top() + top; y < kBox.top() + top + rows; ++y) {
        for (int x = kBox.left(); x < kBox.left() + 300; ++x) {
            const int lightness = shot.pixelColor(x, y).lightness();
            dark += lightness < 120;
            light += lightness > 200;
        }
    }
    return light > rows * 300 / 2 ? static_cast<double>(dark) / (rows * 300) : -1;
}

// The darkest pixel in the middle of a check box's box (13 x 13 at the left of
// the control, in its middle height): its tick's, where it is ticked.
int TickLightness(const QImage& shot, const QRect& control) {
    const QPoint middle(control.left() + 6, control.top() + control.height() / 2);
    int darkest = 255;
    for (int y = middle.y() - 4; y <= middle.y() + 4; ++y)
        for (int x = middle.x() - 4; x <= middle.x() + 4; ++x)
            darkest = std::min(darkest, shot.pixelColor(x, y).lightness());
    return darkest;
}

TEST(FirstPageOnADisplay, TheLongAnnouncementAndTheFolderPickerAreKeptAsScreenshots) {
    if (std::getenv(kChildVariable)) {
        TakeTheShots();
        return;
    }
    const VirtualDisplay display(1024, 768, true);  // with title bars, as a desktop shows the dialog
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::remove_all(kOutput);
    fs::create_directories(kOutput);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = std::string(kChildVariable) + "=1 QT_QPA_PLATFORM=xcb DISPLAY=" + display.Name() +
                                " /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=" + test->test_suite_name() + "." + test->name() + " >" +
                                (kOutput / "child.log").string() + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the child failed: " << command << ", see its child.log";

    const QImage top(QString::fromStdString((kOutput / "announcement-top.png").string()));
    const QImage end(QString::fromStdString((kOutput / "announcement-end.png").string()));
    const QImage picker(QString::fromStdString((kOutput / "folder-picker.png").string()));
    ASSERT_FALSE(top.isNull());
    ASSERT_FALSE(end.isNull());
    ASSERT_FALSE(picker.isNull());
    // The first line is drawn whole in the box's first rows, and scrolling
    // shows other lines there.
    EXPECT_GT(TextShare(top, 2, 14), 0.01);
    EXPECT_GT(TextShare(end, 2, 14), 0.01);
    EXPECT_NE(top.copy(kBox), end.copy(kBox));
    EXPECT_EQ(top.copy(0, 0, kShotWidth, kBox.top()), end.copy(0, 0, kShotWidth, kBox.top()));
    // Both ticked boxes show a dark tick on a light box: 音乐 on the picture
    // (white text) as plainly as the agreement on the page.
    EXPECT_LT(TickLightness(top, QRect(50 + 749, 50 + 19, 48, 16)), 100) << "音乐";
    EXPECT_LT(TickLightness(top, QRect(50 + 16, 50 + 309 + 134, 128, 26)), 100) << "同意游戏用户协议";
}

}  // namespace
}  // namespace qinglan
