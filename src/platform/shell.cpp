#include "platform/shell.h"

#include <cstdio>

#include "base/gbk.h"
#include "platform/process_spawn.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan::platform {
namespace {

// Starts the program, its output on /dev/null, and reaps it in the background.
bool Start(const std::vector<std::string>& arguments, const std::string& workingFolder) {
    const pid_t child = SpawnProcess(arguments, {.workingFolder = workingFolder, .searchPath = true});
    if (child < 0) return false;
    ReapInBackground(child);
    return true;
}

}  // namespace

bool ShellOpen(const Text& target) {
    if (TestHooks().shellOpen) {
        TestHooks().shellOpen(target);
        return true;
    }
    if (TextView(target).empty()) return false;
    if (Start({"xdg-open", GbkToUtf8(target)}, {})) return true;
    // The user sees nothing of a failed open; whoever looks after the machine
    // learns here what is missing.
    std::fprintf(stderr, "qinglan: cannot open %s: the desktop's opener xdg-open (package xdg-utils) did not start\n",
                 GbkToUtf8(target).c_str());
    return false;
}

bool StartProgram(const Text& program, const Text& workingFolder) {
    if (TextView(program).empty()) return false;
    return Start({GbkToUtf8(program)}, GbkToUtf8(workingFolder));
}

}  // namespace qinglan::platform
