// The engine's start begun with the program: unpacking its files, the IP
// lookup and the engine's own start take as long as building the windows, so
// they run meanwhile on a thread of their own, and start-up's stage takes the
// result.
#pragma once

namespace qinglan {

// Begins the engine's start (the working folder's preparation first) on a
// thread of its own; a second call does nothing.
void LaunchEngineAhead();

// True once the engine runs and has answered: the start begun ahead, waited
// for, or one made here and now when none was begun. False when the working
// folder is not the program's own or the engine did not answer.
bool FinishLaunchingEngine();

// True while the engine's start is under way, ahead or not: it still writes and
// reads the engine's port and secret among the program's texts.
bool EngineLaunchUnderWay();

}  // namespace qinglan
