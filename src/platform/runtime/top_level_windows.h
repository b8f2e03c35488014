// The top-level windows of this process as the program names them: by a
// stable integer id and by a class name.
//
// A window gets its id the first time it is named and keeps it for its whole
// life: when the program first asks for it (a form's window as the form is
// built, a dialog as its class name is set) or, at the latest, when the window
// first shows. Ids are never 0 and never handed out twice in a run, so the id
// of a window that is gone names no window any more, and they grow: the order
// of the ids is the order in which the windows were named. Every form's window
// carries the class name of its form; a dialog box carries kDialogClassName.
// Callable from any thread: the windows are asked on the UI thread.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "base/handle_registry.h"

namespace qinglan::platform {

using WindowId = HandleValue;

// The class name of dialog boxes.
inline constexpr char kDialogClassName[] = "#32770";

// The window's id; 0 for no window.
WindowId IdOfWindow(QWidget* window);
// The window of an id; null when it is gone or the id was never given.
QWidget* WindowOfId(WindowId id);

// The program's top-level windows, shown or hidden, each once, in the order of
// their ids. A window met here that was never named is named now.
std::vector<WindowId> TopLevelWindowIds();

// Sets the class name and names the window (see above).
void SetWindowClassName(QWidget* window, const std::string& className);
// The class name set for the window; empty when none was set.
std::string WindowClassName(QWidget* window);

}  // namespace qinglan::platform
