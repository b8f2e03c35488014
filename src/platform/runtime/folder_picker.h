// The window runtime's folder picker.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// Lets the user choose a folder in Qt's folder dialog titled `title` (GBK),
// over the program's active window but never its child (see modal_dialog.h).
// The folder chosen, without a trailing "/" except for the root; the empty
// text when the user cancels. Any thread: the dialog shows on the UI thread,
// modal, and runs its own loop while it shows.
Text PickFolder(const Text& title);

}  // namespace qinglan::platform
