// Modal dialogs of the window runtime (message boxes, the folder picker).
//
// A dialog is never the child of a program window: windows are destroyed by
// other roads while a dialog waits for the user (the start-up worker destroys
// the loading window, a close destroys the main window), and a child dialog
// would be destroyed with its parent under the caller's feet. The dialog is a
// window of its own instead, kept above the program's active window by the
// window system, and the caller alone ends its life.
#pragma once

class QDialog;

namespace qinglan::platform {

// Shows `dialog` (which has no parent) modal to the whole program over the
// active window, runs its loop until the user answers and returns its result.
// UI thread only.
int ExecModalDialog(QDialog& dialog);

}  // namespace qinglan::platform
