// The program's life: routines that run when it ends, ending it, threads.
#pragma once

#include <functional>

namespace qinglan::platform {

// Registers a routine that runs when the program ends (through EndProgram or
// at the normal end of the message loop), in the order of registration.
void RegisterExitRoutine(std::function<void()> routine);

// Runs the exit routines once (later calls do nothing; one on another thread
// while they run waits until they are done).
void RunExitRoutines();

// Ends the program with `code` after running the exit routines. It does not
// return, except under a test hook (see runtime/test_hooks.h), so a caller
// returns right after it.
void EndProgram(int code);

// True once EndProgram has been called.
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
// the program) and the process ends at once with the status asked for,
// without the destructors of static storage: the application object, its
// windows and the program's other threads all still live at that moment.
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
