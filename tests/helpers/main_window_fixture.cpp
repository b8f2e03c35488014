/*
 * Sets up and tears down the in-process main window tests and lets them act as the user. SetUp
 * clears the shared configuration and task state, routes the folder picker and desktop opener
 * hooks into the fixture's lists and counts installations, then builds and loads the window;
 * TearDown releases the window and clears the hooks again. RunUntil and RunFor pump the Qt event
 * loop so that queued work runs while a test waits.
 */
#include "helpers/main_window_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QThread>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_launch.h"
#include "app/ui/installation_call.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/engine_test_support.h"
#include "helpers/test_configuration.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan::testing {

void MainWindowTest::SetUp() {
    home_.UseAsAppData();
    PrepareWorkingFolder();
    StartupConfig = {};
    CloudConfig = {};
    DownloadTask = {};
    // Each picker call is recorded first, then takes the oldest queued answer; an empty queue
    // gives an empty Text, the same as a cancel.
    platform::TestHooks().pickFolder = [this](const Text& title, const Text& startFolder) {
        pickerTitles_.push_back(title);
        pickerStarts_.push_back(startFolder);
        if (folderAnswers_.empty()) return Text();
        const Text answer = folderAnswers_.front();
        folderAnswers_.pop_front();
        return answer;
    };
    platform::TestHooks().shellOpen = [this](const Text& target) { opened_.push_back(target); };
    PlugInInstallation({[this] { ++installations_; }, {}});
    CreateMainWindow([] {}).Load();
}

void MainWindowTest::TearDown() {
    ReleaseMainWindow();
    PlugInInstallation({});
    platform::TestHooks() = {};
    ClearEndpoints();
    // What the window posted on its way out goes before the next test.
    QApplication::processEvents();
}

bool MainWindowTest::LaunchEngineOnFreePorts() {
    EngineLaunchOptions options;
    options.rpcPort = std::to_string(FreeTcpPort());
    options.listenPort = std::to_string(FreeTcpPort());
    options.dhtPort = std::to_string(FreeUdpPort());
    return LaunchEngine(WorkingFolderFile("aria2c"), options);
}

platform::Form& MainWindowTest::Window() { return MainWindow(); }

platform::Control MainWindowTest::Ctl(const char* name) { return MainWindow().Ctl(name); }

std::string MainWindowTest::TextOf(const char* name) { return GbkToUtf8(Ctl(name).GetText()); }

void MainWindowTest::Click(const char* name) {
    QWidget* widget = Ctl(name).Widget();
    ASSERT_NE(widget, nullptr) << name;
    ASSERT_TRUE(widget->isVisible()) << name << " cannot be seen";
    ASSERT_TRUE(widget->isEnabled()) << name << " is disabled";
    // Both events hit the widget's centre, given in its own coordinates and in screen coordinates.
    const QPointF at = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The press may have ended the window.
    if (!Ctl(name).Widget()) return;
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

bool MainWindowTest::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // The time is checked before each round of up to 20 ms of events and a 5 ms sleep, so a
        // wait can run past `timeout` by about one round.
        if (clock.elapsed() >= timeout.count()) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void MainWindowTest::RunFor(std::chrono::milliseconds time) {
    // A condition that never holds makes RunUntil run the loop for the whole time.
    RunUntil([] { return false; }, time);
}

}  // namespace qinglan::testing
