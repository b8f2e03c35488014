#include "platform/runtime/program.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/runtime/test_hooks.h"

namespace qinglan::platform {
namespace {

std::mutex exitMutex;
std::vector<std::function<void()>>& ExitRoutines() {
    static std::vector<std::function<void()>> routines;
    return routines;
}
bool exitRoutinesRan = false;
std::atomic<bool> ending{false};

// The signal handler's only work: one byte into this pipe, which the UI thread
// watches.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
    const int saved = errno;
    const char signalled = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &signalled, 1);
    errno = saved;
}

}  // namespace

RuntimeTestHooks& TestHooks() {
    static RuntimeTestHooks hooks;
    return hooks;
}

void RegisterExitRoutine(std::function<void()> routine) {
    std::lock_guard lock(exitMutex);
    ExitRoutines().push_back(std::move(routine));
}

void RunExitRoutines() {
    std::vector<std::function<void()>> routines;
    {
        std::lock_guard lock(exitMutex);
        if (exitRoutinesRan) return;
        exitRoutinesRan = true;
        routines.swap(ExitRoutines());
    }
    for (auto& routine : routines) routine();
}

void EndProgramOnTerminationSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { EndProgram(0); });
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal the program was started to ignore (nohup, a background
        // job's Ctrl+C) stays ignored.
        struct sigaction inherited {};
        if (::sigaction(signal, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

bool IsProgramEnding() { return ending.load(); }

void EndProgram(int code) {
    ending = true;
    if (TestHooks().endProgram) {
        TestHooks().endProgram(code);
        return;
    }
    RunExitRoutines();
    std::fflush(nullptr);
    // Other threads may still be inside blocking calls (a worker waiting on the
    // network), so the process ends here without unwinding them.
    _exit(code);
}

bool StartThread(std::function<void()> routine) {
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace qinglan::platform
