// Letting the window messages run only when the user's input is waiting.
#pragma once

namespace qinglan::platform {

// On the UI thread: when mouse-button or keyboard input is waiting, every
// pending window message runs once (input, timers and the rest), as
// ProcessPendingMessages does; without waiting input no timer fires. On any
// other thread there is no window message and nothing happens.
//
// Qt cannot look into its input queue without taking from it, so the input is
// found by one pass that runs the window system's events (input among them)
// and the posted events while holding timers and socket notifiers back; when
// that pass delivered user input, a full pass lets the rest run.
void ProcessPendingMessagesOnInput();

}  // namespace qinglan::platform
