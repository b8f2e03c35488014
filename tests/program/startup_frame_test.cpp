// The start-up frame in Qt's offscreen platform: the loading window stays
// modal while the worker runs, then the main window shows its first page.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>

#include <atomic>
#include <string>
#include <thread>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/startup/loading_window.h"
#include "app/startup/program_entry.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/program_startup_fixture.h"
#include "helpers/temp_folder.h"
#include "helpers/test_configuration.h"
#include "platform/files.h"
#include "platform/runtime/program.h"
#include "platform/runtime/test_hooks.h"
#include "platform/zip_unit.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;

class StartupFrameTest : public testing::ProgramStartupTest {
protected:
    void SetUp() override {
        ProgramStartupTest::SetUp();
        Configure("测试下载器", "客户端.7z", "", "http://127.0.0.1:9/page", "腾讯文档id");
    }

    // Makes the worker's first look at the engine archive block until Release():
    // the archive is a named pipe that nobody writes yet. The engine's files are
    // unpacked beforehand, so the engine still starts after the release.
    void HoldWorker() {
        fs::create_directories(home_.WorkingFolder());
        const Text carried = home_ / "carried.zip";
        platform::WriteFileBytes(carried, CarriedEngineArchive());
        platform::UnpackZip(carried, home_.WorkingFolder().string());
        pipe_ = (home_.WorkingFolder() / "Aria2.zip").string();
        ASSERT_EQ(::mkfifo(pipe_.c_str(), 0600), 0);
    }
    void Release() {
        std::thread([path = pipe_] { ::close(::open(path.c_str(), O_WRONLY)); }).detach();
    }

    std::string pipe_;
};

TEST_F(StartupFrameTest, LoadingWindowIsModalThenMainWindowShowsItsFirstPage) {
    HoldWorker();
    bool checkedWhileLoading = false;
    QTimer::singleShot(300, [&] {
        checkedWhileLoading = true;
        EXPECT_TRUE(LoadingWindow().Exists());
        EXPECT_TRUE(LoadingWindow().Window()->isVisible());
        EXPECT_EQ(LoadingWindow().Window()->windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(LoadingWindow().TimerPeriod("判断预加载窗口"), kLoadingWatchdogMs);
        EXPECT_FALSE(MainWindow().Window()->isVisible());
        // A close request (the window manager's close, Alt+F4) is refused:
        // start-up runs to its end.
        LoadingWindow().Window()->close();
        QCoreApplication::processEvents();
        EXPECT_TRUE(LoadingWindow().Exists());
        EXPECT_TRUE(LoadingWindow().Window()->isVisible());
        EXPECT_FALSE(MainWindow().Window()->isVisible());
        Release();
    });
    LoadMainWindow();  // returns once start-up is over

    EXPECT_TRUE(checkedWhileLoading);
    EXPECT_FALSE(LoadingWindow().Exists());
    EXPECT_TRUE(messages_.empty());
    platform::Form& window = MainWindow();
    EXPECT_TRUE(window.Window()->isVisible());
    EXPECT_EQ(window.Caption(), Gbk("测试下载器"));
    EXPECT_EQ(StartupConfig.PackageFileName, Gbk("客户端.7z"));
    EXPECT_EQ(StartupConfig.DocumentKind, Gbk("腾讯文档id"));
    EXPECT_EQ(StartupConfig.DocumentId, "");  // no 下载地址: the check fails
    EXPECT_EQ(window.Ctl("选择夹EX1").CurrentPage(), main_window::kWelcomePage);
    for (const char* hidden : {"窗口EX2", "安装错误按钮", "安装目录", "编辑框EX2"})
        EXPECT_FALSE(window.Ctl(hidden).IsVisible()) << hidden;
    for (const char* ticked : {"是否自动安装", "选择框EX4", "选择框EX1", "选择框EX2", "选择框EX3"})
        EXPECT_TRUE(window.Ctl(ticked).IsChecked()) << ticked;
    EXPECT_EQ(window.Ctl("按钮EX10").Widget()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(window.Ctl("标签EX2").Widget()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(endCode_, -1);
}

TEST_F(StartupFrameTest, LabelsShowOutsideTextAsPlainText) {
    LoadMainWindow();
    platform::Control notice = MainWindow().Ctl("信息框_内容");
    notice.SetText("<b>bold</b> & <a href='x'>link</a>");
    EXPECT_EQ(notice.GetText(), "<b>bold</b> & <a href='x'>link</a>");
    // The announcement box shows the very characters, as a plain-text box.
    const auto* box = qobject_cast<QPlainTextEdit*>(notice.Widget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->toPlainText(), QString::fromUtf8("<b>bold</b> & <a href='x'>link</a>"));
}

TEST_F(StartupFrameTest, WatchdogEndsAStartUpThatCannotFinish) {
    // A document service that takes the connection and never answers: the
    // engine starts, then the document fetch waits longer than start-up may take.
    const int silent = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 8), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length);
    testing::SetEndpoint("tencent_docs", "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
    // The watchdog runs faster than the program's 36 s: the fetch still outlasts it.
    platform::TestHooks().timerPeriod = [](const char*, const char* timer, int period) {
        return std::string(timer) == "判断预加载窗口" ? 1500 : period;
    };

    LoadMainWindow();
    // Closing the service resets the waiting fetch; the worker then finishes its
    // last stages, which must not meet the end of the test process.
    ::close(silent);
    for (int i = 0; i < 3000 && MainWindow().Ctl("信息框_内容").GetText() == Gbk("公告内容"); ++i) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], Gbk("信息：") + "|" + Gbk("获取云端数据失败，请尝试重新运行"));
    EXPECT_EQ(endCode_, 0);
    EXPECT_TRUE(platform::IsProgramEnding());
    // The creation steps after the loading window never ran.
    EXPECT_NE(MainWindow().Ctl("按钮EX10").Widget()->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace qinglan
