// The window runtime's folder picker.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// Lets the user choose a folder in Qt's folder dialog titled `title` (GBK),
// over the program's active window but never its child (see modal_dialog.h),
// opened at PickerStartFolder(startFolder). The folder chosen, without a
// trailing "/" except for the root; the empty text when the user cancels. Any
// thread: the dialog shows on the UI thread, modal, and runs its own loop
// while it shows.
Text PickFolder(const Text& title, const Text& startFolder);

// Where the picker opens for a folder box's text: that folder when it exists,
// else its nearest existing parent; the home folder for an empty or relative
// text.
Text PickerStartFolder(const Text& folder);

}  // namespace qinglan::platform
