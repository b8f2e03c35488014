// The installation on a real (virtual) X display with a window manager, Qt's
// translations loaded as the program loads them: the archiver's dialog as the
// dialog timer leaves it, over the main window, and the finished page. Both
// screenshots are kept as test outputs (test-output/install/).
//
// The test runs itself a second time as a child on a display of its own; the
// child drives InstallPackage through the main window and takes the shots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "app/common/program_values.h"
#include "app/install/install_package.h"
#include "app/install/installation_module.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/engine_test_support.h"
#include "helpers/temp_folder.h"
#include "helpers/virtual_display.h"
#include "platform/runtime/qt_translations.h"
#include "platform/runtime/skinned_window.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/top_level_windows.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace main_window;
using namespace qinglan::testing;

constexpr char kChildVariable[] = "QINGLAN_INSTALL_SCREENSHOTS";
const fs::path kOutput = fs::path(QINGLAN_TEST_OUTPUT_DIR) / "install";

QImage GrabScreen() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

void RunEventsFor(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
}

// Lets the windows answer and the display show it: runs the events until the
// screen shows something else than `before`, and then until it holds still
// (the same twice, 200 ms apart), half a minute at most for each. Saves the
// window with its margin then, and gives the whole screen back.
QImage SaveScreenAfterChange(const QImage& before, const std::string& name) {
    QImage now = before;
    QElapsedTimer clock;
    for (clock.start(); now == before && clock.elapsed() < 30000;) {
        RunEventsFor(200);
        now = GrabScreen();
    }
    EXPECT_TRUE(now != before) << "the screen did not change for " << name;
    QImage previous;
    for (clock.start(); now != previous && clock.elapsed() < 30000;) {
        RunEventsFor(200);
        previous = std::exchange(now, GrabScreen());
    }
    EXPECT_TRUE(now == previous) << "the screen did not hold still for " << name;
    EXPECT_TRUE(now.copy(0, 0, kShotWidth, kShotHeight).save(QString::fromStdString((kOutput / name).string())));
    return now;
}

// The child: one installation through the main window on the display.
void InstallAndTakeTheShots() {
    TempFolder temp;
    temp.UseAsAppData();
    const fs::path source = temp.Path() / "source", downloads = temp.Path() / "下载";
    WriteSampleTree(source);
    AddBulkFiles(source);
    StartupConfig.PackageFileName = Utf8ToGbk("客户端.7z");
    RunTool("cd " + Quoted(source) + " && 7z a -t7z -m0=lzma2 -md=256k -mmt=4 " + Quoted(downloads / "客户端.7z") +
            " .");
    EngineRpcClient.RpcPort = std::to_string(FreeTcpPort());  // no engine is running
    platform::TestHooks().shellOpen = [](const Text&) {};

    platform::ApplyKitStyle();
    ASSERT_TRUE(platform::LoadQtTranslations());
    InitInstallationModule();
    platform::Form& window = CreateMainWindow([] {});
    // The picture the program shows where the cloud document names none.
    QFile picture(":/background.png");
    ASSERT_TRUE(picture.open(QIODevice::ReadOnly));
    const QByteArray bytes = picture.readAll();
    window.Ctl(kSkin).SetPicture(ByteArray(bytes.begin(), bytes.end()));
    window.Load();
    window.Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(downloads.string() + "/"));
    window.Ctl(kInstallFolderEdit).SetText(Utf8ToGbk((temp.Path() / "游戏").string() + "/"));
    window.Ctl(kPages).SetCurrentPage(kProgressPage);

    bool dialogShot = false;
    QImage screen;
    window.Bind(kExtractDialogTimer, platform::FormEvent::PeriodElapsed, [&] {
        if (dialogShot || window.TimerPeriod(kExtractDialogTimer) != 0) return;
        dialogShot = true;
        const QImage before = GrabScreen();
        for (QWidget* dialog : QApplication::topLevelWidgets()) {
            if (platform::WindowClassName(dialog) != platform::kDialogClassName || !dialog->isVisible()) continue;
            EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("正在安装请勿关闭！"));
            EXPECT_EQ(dialog->size(), QSize(320, 150));
            // Its button in the program's language, as the shot shows it.
            const auto* cancel = dialog->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), QString::fromUtf8("取消"));
            // Centred over the main window, the title bar that the window
            // manager adds on top lowering it by its height.
            const int titleBar = dialog->geometry().top() - dialog->frameGeometry().top();
            const QPoint offset = dialog->geometry().center() - window.Window()->geometry().center();
            EXPECT_LE(std::abs(offset.x()), 2) << offset.x();
            EXPECT_LE(std::abs(offset.y() - titleBar), 2) << offset.y() << " with a title bar of " << titleBar;
        }
        screen = SaveScreenAfterChange(before, "dialog.png");
    });
    InstallPackage();
    EXPECT_TRUE(dialogShot);
    EXPECT_EQ(window.Ctl(kPages).CurrentPage(), kFinishedPage);
    SaveScreenAfterChange(screen, "finished-page.png");
}

TEST(InstallationOnADisplay, TheDialogAndTheFinishedPageAreKeptAsScreenshots) {
    if (std::getenv(kChildVariable)) {
        InstallAndTakeTheShots();
        return;
    }
    const VirtualDisplay display(1024, 768, true);  // with title bars: the dialog shows its new title
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    fs::remove_all(kOutput);
    fs::create_directories(kOutput);
    // The child's own report is kept, and shown when it fails; one that hangs
    // is ended well before the test's time runs out.
    const fs::path report = kOutput / "child.txt";
    const std::string command =
        std::string(kChildVariable) + "=1 QT_QPA_PLATFORM=xcb DISPLAY=" + display.Name() + " timeout 240 /proc/" +
        std::to_string(::getpid()) +
        "/exe --gtest_filter=" + ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "." +
        ::testing::UnitTest::GetInstance()->current_test_info()->name() + " >" + Quoted(report) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the child failed: " << command << "\n" << ReadFile(report);

    const QImage dialog(QString::fromStdString((kOutput / "dialog.png").string()));
    const QImage finished(QString::fromStdString((kOutput / "finished-page.png").string()));
    ASSERT_FALSE(dialog.isNull());
    ASSERT_FALSE(finished.isNull());
    // The launch button of the finished page (357, 88 on the page at 0, 309 of
    // the window at 50, 50) is drawn in the skin's teal, and only there.
    const QPoint launch(50 + 357 + 6, 50 + 309 + 88 + 6);
    const auto teal = [](const QColor& c) { return c.green() > c.red() + 30; };
    EXPECT_TRUE(teal(finished.pixelColor(launch)));
    EXPECT_FALSE(teal(dialog.pixelColor(launch)));
    // The dialog lies over the middle of the window, and is gone at the end.
    const QPoint inDialog(50 + 427, 50 + 240);
    EXPECT_NE(dialog.pixelColor(inDialog), finished.pixelColor(inDialog));
}

}  // namespace
}  // namespace qinglan
