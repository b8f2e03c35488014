// Start-up: the time from a process's start to its first page, for the demo
// build of the program (its local demo services, a fresh data folder every
// round) and, in the same run, for a minimal Qt window. Goal: the program's
// first page within 4 times the minimal window's time.
//
//     scripts/demo/with-services.sh build/bench/startup_bench [rounds=10]
//
// Each round starts this file's program twice more, as the program and as the
// minimal window, on the Qt platform of the run (offscreen when there is no
// display). Each writes the monotonic clock when its first window shows; the
// time runs from just before its start. The program then ends as a program
// does (its engine with it); the window at once.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/startup/program_entry.h"
#include "platform/runtime/program.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the clock when a top-level window of the given name first shows, and
// then ends the process the given way.
class FirstShow : public QObject {
public:
    FirstShow(const char* windowName, void (*end)()) : windowName_(windowName), end_(end) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && watched->objectName() == windowName_) {
            seen_ = true;
            std::printf("shown %lld\n", MonotonicNs());
            std::fflush(stdout);
            QTimer::singleShot(0, end_);
        }
        return false;
    }

private:
    QString windowName_;
    void (*end_)();
    bool seen_ = false;
};

int RunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstShow first("MainWindow", [] { qinglan::platform::EndProgram(0); });
    app.installEventFilter(&first);
    return qinglan::ProgramEntry();
}

int RunMinimalWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstShow first("MinimalWindow", [] { QCoreApplication::quit(); });
    app.installEventFilter(&first);
    QWidget window;
    window.setObjectName("MinimalWindow");
    window.resize(854, 480);
    window.show();
    return QApplication::exec();
}

// Starts this program in `mode` with `dataHome` as its data folder; the
// milliseconds from just before the start to its first window, or -1.
double TimeToFirstWindow(const char* self, const char* mode, const fs::path& dataHome) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> environment{"XDG_DATA_HOME=" + dataHome.string()};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = self;
    std::string flag = mode;
    char* argv[] = {program.data(), flag.data(), nullptr};

    pid_t child = 0;
    const long long started = MonotonicNs();
    const int failed = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    double ms = -1;
    if (!failed) {
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        long long shown = 0;
        if (std::sscanf(line.c_str(), "shown %lld", &shown) == 1) ms = static_cast<double>(shown - started) / 1e6;
        ::waitpid(child, nullptr, 0);
    }
    ::close(out[0]);
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--program") == 0) return RunProgram(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--window") == 0) return RunMinimalWindow(argc, argv);

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* self = "/proc/self/exe";
    const std::string path = fs::read_symlink(self).string();
    std::vector<double> program, window;
    for (int round = 0; round < rounds; ++round) {
        char pattern[] = "/tmp/qinglan-startup-bench-XXXXXX";
        const fs::path home = ::mkdtemp(pattern);
        const double programMs = TimeToFirstWindow(path.c_str(), "--program", home);
        const double windowMs = TimeToFirstWindow(path.c_str(), "--window", home);
        fs::remove_all(home);
        if (programMs < 0 || windowMs < 0) {
            std::fprintf(stderr, "round %d: no first window (are the demo services running?)\n", round + 1);
            return 1;
        }
        program.push_back(programMs);
        window.push_back(windowMs);
        std::printf("round %2d: program %7.1f ms, minimal window %6.1f ms\n", round + 1, programMs, windowMs);
    }
    const double ratio = Median(program) / Median(window);
    std::printf(
        "start to first page, median of %d (platform %s): program %.1f ms, minimal Qt window %.1f ms, "
        "ratio %.2f (goal at most 4)\n",
        rounds, std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default", Median(program),
        Median(window), ratio);
    return 0;
}
