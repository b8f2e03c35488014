// The program's life: routines that run when it ends, ending it, threads.
#pragma once

#include <functional>

namespace qinglan::platform {

// Registers a routine that runs when the program ends (through EndProgram or
// at the normal end of the message loop), in the order of registration.
void RegisterExitRoutine(std::function<void()> routine);

// Runs the exit routines once (later calls do nothing).
void RunExitRoutines();

// Ends the program with `code` after running the exit routines. It does not
// return, except under a test hook (see runtime/test_hooks.h), so a caller
// returns right after it.
void EndProgram(int code);

// True once EndProgram has been called.
bool IsProgramEnding();

// Starts a detached thread running `routine`; false when it cannot be started.
bool StartThread(std::function<void()> routine);

}  // namespace qinglan::platform
