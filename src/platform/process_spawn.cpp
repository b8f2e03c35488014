/*
 * Starts programs with posix_spawn and reaps them on detached threads. SpawnProcess builds the
 * argument vector and the child's file actions: standard streams go to /dev/null when quiet, every
 * descriptor from 3 up is closed, and the working folder is optional. It also sets the signal
 * state and, when replacements are given, an environment merged by ChildEnvironment.
 * ReapInBackground lets the caller act on a child's end before its id is freed.
 */
#include "platform/process_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string_view>
#include <thread>

extern char** environ;

namespace qinglan::platform {
namespace {

// The program's environment with the given entries in place of the program's
// own values of the same names.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& replacements) {
    // Inherited entries keep their order and the replacements follow them in theirs: with LANG=C
    // in the environment and {"LANG=C.UTF-8"} given, LANG=C is dropped and LANG=C.UTF-8 comes
    // last.
    std::vector<std::string> entries;
    const auto replaced = [&](std::string_view entry) {
        // An entry without '=' counts in full as its name, and a replacement matches only when
        // that name is followed at once by '=', so "PATHX=1" never replaces PATH.
        const std::string_view name = entry.substr(0, entry.find('='));
        for (const std::string& given : replacements)
            if (given.size() > name.size() && given.compare(0, name.size(), name) == 0 && given[name.size()] == '=')
                return true;
        return false;
    };
    for (char** entry = environ; entry && *entry; ++entry)
        if (!replaced(*entry)) entries.emplace_back(*entry);
    entries.insert(entries.end(), replacements.begin(), replacements.end());
    return entries;
}

}  // namespace

pid_t SpawnProcess(const std::vector<std::string>& arguments, const SpawnOptions& options) {
    if (arguments.empty() || arguments[0].empty()) return -1;
    // The pointers point into `arguments`, which outlives the spawn call; the closing null entry
    // is what posix_spawn requires.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.quiet) {
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // Closes every descriptor from 3 up in the child, whatever its flags, so only the standard
    // ones survive.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());

    // The spawning thread may block signals; the child starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // Declared at function scope because envp points into these strings, which must stay valid
    // until the spawn call returns; with no replacements the child gets the program's environ
    // unchanged.
    std::vector<std::string> environment;
    std::vector<char*> envp;
    char** childEnvironment = environ;
    if (!options.environment.empty()) {
        environment = ChildEnvironment(options.environment);
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        childEnvironment = envp.data();
    }

    pid_t child = 0;
    const int failed = options.searchPath
                           ? ::posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), childEnvironment)
                           : ::posix_spawn(&child, argv[0], &actions, &attributes, argv.data(), childEnvironment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn reports failure as a nonzero error number rather than -1; the attributes and
    // actions are destroyed in either case.
    return failed ? -1 : child;
}

void ReapInBackground(pid_t child, std::function<void()> ended) {
    std::thread([child, ended = std::move(ended)] {
        // Waits for the end without reaping first: until `ended` has run, the
        // child stays a zombie and its id cannot be given to another process.
        siginfo_t info{};
        // Retries only while a signal interrupts the wait.
        while (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT) == -1 && errno == EINTR) {}
        if (ended) ended();
        while (::waitpid(child, nullptr, 0) == -1 && errno == EINTR) {}
    }).detach();
}

}  // namespace qinglan::platform
