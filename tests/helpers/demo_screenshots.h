// The demo build on a virtual display of its own, driven by one of the
// screenshot scripts against its local demo services, as the README's run
// command starts it.
#pragma once

#include <string>

namespace qinglan::testing {

// Takes the program ports lock (the program and the demo services take fixed
// ports), then runs scripts/SCRIPT with the demo program and `output` (a file
// or a folder, as the script takes it); the shell's status, 0 on success.
int RunDemoScreenshotScript(const std::string& script, const std::string& output);

}  // namespace qinglan::testing
