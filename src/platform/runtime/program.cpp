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
bool exitRoutinesRan = false;
// Guards the list alone, so that a thread still at work can register a
// routine while an end runs (and waits for that thread).
std::mutex routinesMutex;
// Never destroyed: an exit on a thread without the guard's sentinel (see
// ForeignExitGuard) runs the routines after the destructors of static storage
// made since the guard have run.
std::vector<std::function<void()>>& ExitRoutines() {
    static auto* routines = new std::vector<std::function<void()>>;
    return *routines;
}
// Set once the routines have run to their end: the process is then on its way
// out, and at the normal end the objects of static storage are being destroyed.
std::atomic<bool> exitRoutinesDone{false};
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

// exit has destroyed the calling thread's objects of thread storage before
// anything else (the code-page converters among them): the routines run on a
// thread of their own.
void RunExitRoutinesOnAThreadOfTheirOwn() {
    try {
        std::thread(RunExitRoutines).join();
    } catch (const std::system_error&) {
        RunExitRoutines();
    }
}

void OnProcessExit(int status, void*) {
    if (foreignExitGuards.load() == 0) return;
    ending = true;
    RunExitRoutinesOnAThreadOfTheirOwn();
    std::fflush(nullptr);
    _exit(status);
}

// Lives in the thread storage of the thread that made the guard, the UI
// thread, where the window system's library calls exit. exit destroys the
// calling thread's objects of thread storage before anything else, so this
// destructor comes before the destructors of static storage and before the
// routines registered with atexit or on_exit, whenever their objects were
// made. It hands the end to OnProcessExit, which alone learns the status
// exit was given: registered now, it is the last registered, and so the first
// that exit calls.
struct ExitSentinel {
    ~ExitSentinel() {
        if (foreignExitGuards.load() == 0) return;  // the end of main()
        ending = true;
        if (::on_exit(OnProcessExit, nullptr) == 0) return;
        RunExitRoutinesOnAThreadOfTheirOwn();
        std::fflush(nullptr);
        _exit(EXIT_FAILURE);
    }
};

void PlaceExitSentinel() {
    thread_local ExitSentinel sentinel;
    (void)sentinel;
}

}  // namespace

RuntimeTestHooks& TestHooks() {
    // Never destroyed: an end on another thread may ask for them while the
    // normal end destroys the objects of static storage.
    static auto* hooks = new RuntimeTestHooks;
    return *hooks;
}

void RegisterExitRoutine(std::function<void()> routine) {
    std::lock_guard lock(routinesMutex);
    ExitRoutines().push_back(std::move(routine));
}

void RunExitRoutines() {
    ending = true;
    std::lock_guard lock(exitMutex);
    if (exitRoutinesRan) return;
    exitRoutinesRan = true;
    std::vector<std::function<void()>> routines;
    {
        std::lock_guard listLock(routinesMutex);
        routines.swap(ExitRoutines());
    }
    for (auto& routine : routines) routine();
    if (TestHooks().exitRoutinesRan) TestHooks().exitRoutinesRan();
    exitRoutinesDone = true;
}

bool IsProgramEnding() { return ending.load(); }

void EndProgram(int code) {
    // After the routines, the process is already ending (at the normal end its
    // objects of static storage may be going): nothing else is touched.
    if (exitRoutinesDone.load()) _exit(code);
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
    PlaceExitSentinel();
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
