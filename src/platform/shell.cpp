#include "platform/shell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/runtime/test_hooks.h"
#include "base/gbk.h"

extern char** environ;

namespace qinglan::platform {
namespace {

// Spawns argv with stdin/stdout/stderr on /dev/null, optionally in a working
// folder, and reaps the child in the background so no zombie stays behind.
bool Spawn(const std::vector<std::string>& argv, const std::string& workingFolder) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return false;
    std::thread([child] { waitpid(child, nullptr, 0); }).detach();
    return true;
}

}  // namespace

bool ShellOpen(const Text& target) {
    if (TestHooks().shellOpen) {
        TestHooks().shellOpen(target);
        return true;
    }
    if (TextView(target).empty()) return false;
    return Spawn({"xdg-open", GbkToUtf8(target)}, {});
}

bool StartProgram(const Text& program, const Text& workingFolder) {
    if (TextView(program).empty()) return false;
    return Spawn({GbkToUtf8(program)}, GbkToUtf8(workingFolder));
}

}  // namespace qinglan::platform
