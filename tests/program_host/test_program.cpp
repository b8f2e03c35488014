// The program as the tests run it in a process of its own, so that its end is
// the end of a process. What a build carries comes from the environment here:
// QINGLAN_TEST_CONFIGURATION is the configuration text (UTF-8, lines joined by
// CR LF) and QINGLAN_TEST_ENDPOINTS holds "name=address" lines;
// QINGLAN_TEST_TIMER_PERIODS holds "timer=milliseconds" lines, the periods
// those timers of its windows really run with (the program still sees its own).
//
// It tells the test what shows, one line each on standard output:
//   loading                     the loading window showed
//   shown ENGINE_PID RPC_PORT   the main window showed (once)
//   caption TEXT                the main window's caption changed
//   message TITLE|TEXT          a message box showed
//   dialog TITLE                the archiver's progress dialog showed
//   ended                       the program's exit routines have run
// With QINGLAN_TEST_END_AWAITS_WORKER=1 the end then waits (half a minute at
// most) until the engine's start is done.
// It answers every message box as a user keeping everything would ("确定", or
// "否"), once the loading window is gone: a box shown over that window sees it
// go first. With QINGLAN_TEST_ANSWER=at-once it answers at once instead.
// It takes commands on standard input, one a line, as a user's hand:
//   click NAME                  clicks that button of the main window
//   close                       closes the main window as the window manager does
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "app/common/program_values.h"
#include "app/engine/engine_process.h"
#include "app/startup/engine_ahead.h"
#include "app/startup/program_entry.h"
#include "base/gbk.h"
#include "helpers/test_configuration.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/top_level_windows.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QWidget* TopLevel(const QString& name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == name) return window;
    return nullptr;
}

// The answer that keeps everything: the box's escape button ("确定" or "否").
void Answer(QMessageBox* box) {
    QAbstractButton* button = box->escapeButton();
    if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
    if (button) button->click();
}

void AnswerWhenLoadingIsGone(QPointer<QMessageBox> box) {
    if (!box) return;
    if (TopLevel("LoadingWindow") && Environment("QINGLAN_TEST_ANSWER") != "at-once") {
        QTimer::singleShot(20, [box] { AnswerWhenLoadingIsGone(box); });
        return;
    }
    Answer(box);
}

class ShowReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!watched->isWidgetType()) return false;
        if (event->type() == QEvent::WindowTitleChange && watched->objectName() == "MainWindow")
            Report("caption " + static_cast<QWidget*>(watched)->windowTitle());
        if (event->type() != QEvent::Show) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow()) return false;
        if (widget->objectName() == "LoadingWindow") {
            Report("loading");
        } else if (!reported_ && widget->objectName() == "MainWindow") {
            reported_ = true;
            std::printf("shown %ld %s\n", qinglan::EngineProcessId(), qinglan::EngineRpcClient.RpcPort.c_str());
            std::fflush(stdout);
        } else if (auto* box = qobject_cast<QMessageBox*>(widget)) {
            Report("message " + box->windowTitle() + "|" + box->text());
            QTimer::singleShot(0, [box = QPointer<QMessageBox>(box)] { AnswerWhenLoadingIsGone(box); });
        } else if (qinglan::platform::WindowClassName(widget) == qinglan::platform::kDialogClassName) {
            Report("dialog " + widget->windowTitle());
        }
        return false;
    }

private:
    bool reported_ = false;
};

void RunCommand(const std::string& line) {
    std::istringstream words(line);
    std::string command, name;
    words >> command >> name;
    QWidget* window = TopLevel("MainWindow");
    if (!window) return;
    if (command == "close") {
        window->close();
    } else if (command == "click") {
        if (auto* button = window->findChild<QAbstractButton*>(QString::fromStdString(name))) button->click();
    }
}

// Reads the commands on standard input as they come, on the UI thread.
void TakeCommands(QObject* parent) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, parent);
    auto* pending = new std::string;
    QObject::connect(notifier, &QObject::destroyed, [pending] { delete pending; });
    QObject::connect(notifier, &QSocketNotifier::activated, [notifier, pending] {
        char bytes[256];
        const ssize_t got = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (got <= 0) {
            notifier->setEnabled(false);
            return;
        }
        pending->append(bytes, static_cast<size_t>(got));
        for (size_t end; (end = pending->find('\n')) != std::string::npos;) {
            const std::string line = pending->substr(0, end);
            pending->erase(0, end + 1);
            RunCommand(line);
        }
    });
}

void ReadLines(const char* variable, void (*take)(const std::string& name, const std::string& value)) {
    std::istringstream lines(Environment(variable));
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) take(line.substr(0, equals), line.substr(equals + 1));
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qinglan::testing::SetConfigurationText(qinglan::Utf8ToGbk(Environment("QINGLAN_TEST_CONFIGURATION")));
    ReadLines("QINGLAN_TEST_ENDPOINTS", qinglan::testing::SetEndpoint);
    static std::map<std::string, int> periods;
    ReadLines("QINGLAN_TEST_TIMER_PERIODS",
              [](const std::string& timer, const std::string& period) { periods[timer] = std::atoi(period.c_str()); });
    qinglan::platform::TestHooks().timerPeriod = [](const char*, const char* timer, int period) {
        auto it = periods.find(timer);
        return it == periods.end() ? period : it->second;
    };
    ShowReporter reporter;
    app.installEventFilter(&reporter);
    TakeCommands(&app);
    qinglan::platform::TestHooks().exitRoutinesRan = [] {
        std::fputs("ended\n", stdout);
        std::fflush(stdout);
        // The end held while the engine's start goes on, as a slow end would
        // hold it: whatever that start does after the end has begun must be
        // done by the time the process ends. (Start-up's worker itself may be
        // waiting for the UI thread, which is here.)
        if (Environment("QINGLAN_TEST_END_AWAITS_WORKER") != "1") return;
        for (int i = 0; i < 3000 && qinglan::EngineLaunchUnderWay(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    return qinglan::ProgramEntry();
}
