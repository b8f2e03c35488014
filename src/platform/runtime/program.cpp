#include "platform/runtime/program.h"

#include <unistd.h>

#include <atomic>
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
