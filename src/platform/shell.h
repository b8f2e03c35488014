// Opening documents and web pages, and starting programs.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// Opens a web page or document with the desktop's default handler
// (xdg-open). The target is passed as one argument, never through a shell.
// False when the handler could not be started; that is also reported on
// standard error, since the user is shown nothing.
bool ShellOpen(const Text& target);

// Starts a program directly (no shell) with `workingFolder` as its working
// folder. False when it could not be started.
bool StartProgram(const Text& program, const Text& workingFolder);

}  // namespace qinglan::platform
