// The program's life: routines that run when it ends, ending it, threads.
#pragma once

#include <functional>

namespace qinglan::platform {

// Registers a routine that runs when the program ends (through EndProgram or
// at the normal end of the message loop), in the order of registration. One
// registered once the end has begun may not run: work on another thread that
// leaves something for its routine registers the routine first, then looks at
// IsProgramEnding, and leaves nothing when the end has begun.
void RegisterExitRoutine(std::function<void()> routine);

// Runs the exit routines once (later calls do nothing; one on another thread
// while they run waits until they are done).
void RunExitRoutines();

// Ends the program with `code` after running the exit routines, from any
// thread, whatever the others do: the process ends at once, its objects of
// static storage never destroyed, so no thread still at work meets one gone.
// It does not return, except under a test hook (see runtime/test_hooks.h), so a
// caller returns right after it.
void EndProgram(int code);

// True once the program's end has begun (EndProgram, the exit routines, or an
// exit that a ForeignExitGuard turns into one): work still under way on another
// thread
// then takes nothing that the end does (an engine it stops, say) for a
// failure of its own.
bool IsProgramEnding();

// Holds back the end of the program while work runs on the UI thread that must
// not be cut off: an extraction whose threads run inside a library the program
// mapped, while its dialog lets events run. While a hold lives, EndProgram
// (from an event handled meanwhile, or from another thread) only records the
// end and its code, runs every hold's `cancel` on the UI thread and returns;
// the end is carried out when the last hold is released.
class ProgramEndHold {
public:
    explicit ProgramEndHold(std::function<void()> cancel);
    ~ProgramEndHold();  // releases the hold when Release has not
    ProgramEndHold(const ProgramEndHold&) = delete;
    ProgramEndHold& operator=(const ProgramEndHold&) = delete;

    // Lets go of the hold. True when the end was asked for meanwhile: it is
    // carried out now when this was the last hold (EndProgram, which returns
    // only under the test hook), and the caller returns at once.
    bool Release();

private:
    std::function<void()> cancel_;
    bool released_ = false;
};

// While one lives, an exit of the process that comes neither through
// EndProgram nor through the return from the program's entry ends the program
// as EndProgram does: the window system's library exits by itself when the
// display's connection breaks. The exit routines run (so the engine ends with
// the program) and the process ends at once with the status asked for: the
// application object, its windows and the program's other threads (the
// start-up worker among them) all still live at that moment. Make it on the
// UI thread, the thread that calls exit then: an exit there ends the program
// before any object of static storage is destroyed, whenever that object was
// made. An exit on another thread ends it after the objects of static storage
// made since the guard are gone.
class ForeignExitGuard {
public:
    ForeignExitGuard();
    ~ForeignExitGuard();
    ForeignExitGuard(const ForeignExitGuard&) = delete;
    ForeignExitGuard& operator=(const ForeignExitGuard&) = delete;
};

// Starts a detached thread running `routine`; false when it cannot be started.
bool StartThread(std::function<void()> routine);

}  // namespace qinglan::platform
