// Starting programs. A program is started directly, never through a shell:
// its arguments are a list, each one argument however many blanks or quotes it
// holds. The child inherits no open file or socket of the program beyond its
// standard input, output and error (a listening socket of ours must close
// when we end, whoever outlives us), and it starts with no signal blocked and
// SIGPIPE at its default.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qinglan::platform {

struct SpawnOptions {
    // The child's working folder (UTF-8); empty: the program's own.
    std::string workingFolder;
    // A program name without "/" is looked for in PATH; otherwise the path is
    // used as given.
    bool searchPath = false;
    // The child's standard input, output and error go to /dev/null; otherwise
    // it shares the program's own.
    bool quiet = true;
    // "NAME=value" entries for the child's environment, in place of the
    // program's own values of those names; the rest is inherited.
    std::vector<std::string> environment;
};

// Starts `arguments[0]` (UTF-8) with the whole list as its arguments. The
// child's process id, or -1 when it could not be started.
pid_t SpawnProcess(const std::vector<std::string>& arguments, const SpawnOptions& options = {});

// Waits for the child on a thread of its own, so that no zombie stays behind.
// Once the child has ended, `ended` runs on that thread before the child is
// reaped: until it has run, the child's id names no other process.
void ReapInBackground(pid_t child, std::function<void()> ended = nullptr);

}  // namespace qinglan::platform
