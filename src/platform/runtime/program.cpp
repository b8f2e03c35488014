#include "platform/runtime/program.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/runtime/test_hooks.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

// Held while the routines run: an end on another thread (a termination
// signal's) and the message loop's end may meet, and neither goes on to end
// the process before the routines are done.
std::recursive_mutex exitMutex;
// Never destroyed: an exit the program did not ask for runs the routines after
// the destructors of static storage made since the guard (see
// ForeignExitGuard) have run.
std::vector<std::function<void()>>& ExitRoutines() {
    static auto* routines = new std::vector<std::function<void()>>;
    return *routines;
}
bool exitRoutinesRan = false;
std::atomic<bool> ending{false};

// The holds that keep the end back, and the end asked for meanwhile.
std::mutex holdMutex;
std::vector<const std::function<void()>*> holds;
std::optional<int> heldEnd;

// Records the end when a hold keeps it back and runs the holds' cancel
// routines, on the UI thread, whose work the holds keep; false when nothing
// holds it.
bool HoldBackEnd(int code) {
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(holdMutex);
        if (holds.empty()) return false;
        if (!heldEnd) heldEnd = code;
        for (const auto* cancel : holds) cancels.push_back(*cancel);
    }
    RunOnUiThread([&cancels] {
        for (auto& cancel : cancels)
            if (cancel) cancel();
    });
    return true;
}

// The guards alive; on_exit's routine acts only while there is one.
std::atomic<int> foreignExitGuards{0};

void OnProcessExit(int status, void*) {
    if (foreignExitGuards.load() == 0) return;
    ending = true;
    RunExitRoutines();
    std::fflush(nullptr);
    _exit(status);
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
    std::lock_guard lock(exitMutex);
    if (exitRoutinesRan) return;
    exitRoutinesRan = true;
    std::vector<std::function<void()>> routines;
    routines.swap(ExitRoutines());
    for (auto& routine : routines) routine();
}

bool IsProgramEnding() { return ending.load(); }

void EndProgram(int code) {
    ending = true;
    if (HoldBackEnd(code)) return;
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

ProgramEndHold::ProgramEndHold(std::function<void()> cancel) : cancel_(std::move(cancel)) {
    std::lock_guard lock(holdMutex);
    holds.push_back(&cancel_);
}

ProgramEndHold::~ProgramEndHold() { Release(); }

bool ProgramEndHold::Release() {
    if (released_) return false;
    released_ = true;
    std::optional<int> end;
    bool asked = false;
    {
        std::lock_guard lock(holdMutex);
        holds.erase(std::find(holds.begin(), holds.end(), &cancel_));
        asked = heldEnd.has_value();
        if (asked && holds.empty()) end = std::exchange(heldEnd, std::nullopt);
    }
    if (end) EndProgram(*end);
    return asked;
}

ForeignExitGuard::ForeignExitGuard() {
    static std::once_flag registered;
    std::call_once(registered, [] { ::on_exit(OnProcessExit, nullptr); });
    ++foreignExitGuards;
}

ForeignExitGuard::~ForeignExitGuard() { --foreignExitGuards; }

bool StartThread(std::function<void()> routine) {
    try {
        std::thread(std::move(routine)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace qinglan::platform
