// The folders the window runtime names for the program, each with a trailing "/".
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// The user's application-data folder: $XDG_DATA_HOME, else ~/.local/share.
// The empty text when neither names an absolute folder.
Text AppDataFolder();

// The folder of the program's executable.
Text ProgramFolder();

}  // namespace qinglan::platform
