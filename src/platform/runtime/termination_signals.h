// The signals that ask a program to end (the desktop session's end, Ctrl+C)
// end it as its own end does, so its exit routines run.
#pragma once

namespace qinglan::platform {

// From now on SIGTERM, SIGINT and SIGHUP end the program through
// EndProgram(0), called on a thread of their own so that the end comes also
// while the UI thread waits on the network; one that the program was started
// to ignore stays ignored. Call once, on the UI thread, once the application
// object exists.
void EndProgramOnTerminationSignals();

}  // namespace qinglan::platform
