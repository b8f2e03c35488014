// Hooks through which the in-process tests stand in for the user and the
// desktop: confirming message boxes, choosing folders, watching the program
// end, watching what would be opened with the shell. The program itself never
// sets them.
#pragma once

#include <functional>

#include "base/text.h"

namespace qinglan::platform {

struct RuntimeTestHooks {
    // Answers a message box instead of showing it: (text, title, type) -> button id.
    std::function<int(const Text& text, const Text& title, int type)> messageBox;
    // Called instead of ending the process.
    std::function<void(int code)> endProgram;
    // Called once the exit routines have run, on the thread that ran them and
    // before the process ends, so that a test host learns of the end (and may
    // hold it there while the program's other threads go on).
    std::function<void()> exitRoutinesRan;
    // Answers the folder picker instead of showing it: (title, the folder it
    // was asked to start at) -> the folder chosen, or the empty text for a
    // cancelled dialog.
    std::function<Text(const Text& title, const Text& startFolder)> pickFolder;
    // Called instead of opening a document or web page.
    std::function<void(const Text& target)> shellOpen;
    // The period a form's timer really runs with, given the form's and the
    // timer's names and the period the program gives it (its design period or
    // a later SetTimerPeriod), so that a test need not wait the program's real
    // seconds. The program still sees its own period (Form::TimerPeriod).
    std::function<int(const char* form, const char* timer, int period)> timerPeriod;
    // Answers whether a compositing manager runs, in place of the display:
    // the offscreen platform has none.
    std::function<bool()> compositing;
};

RuntimeTestHooks& TestHooks();

}  // namespace qinglan::platform
