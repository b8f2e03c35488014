// The program's entry and the start-up sequence up to a usable main window.
#pragma once

namespace qinglan {

// Called once by main() after the window runtime has started: registers the
// release of the program-wide texts, loads MainWindow (whose creation runs
// the whole start-up) and runs the message loop. Returns 0 when it ends; the
// program's windows are gone by then.
int ProgramEntry();

// Loads MainWindow as the start window; returns once its created event is done.
void LoadMainWindow();

// MainWindow's created event.
void OnMainWindowCreated();

// Switches data-execution prevention off for the process when the system's
// policy allows it (opt-in or opt-out).
void DisableDepForProcess();

}  // namespace qinglan
