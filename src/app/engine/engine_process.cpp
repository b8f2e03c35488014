#include "app/engine/engine_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/gbk.h"

extern char** environ;

namespace qinglan {
namespace {

struct ChildProcess {
    pid_t pid = 0;
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
};

std::mutex engineMutex;
std::shared_ptr<ChildProcess> engine;

std::shared_ptr<ChildProcess> CurrentEngine() {
    std::lock_guard lock(engineMutex);
    return engine;
}

// Waits for the child in the background: no zombie stays behind, and the
// program learns at once when the engine has gone.
void Reap(std::shared_ptr<ChildProcess> child) {
    std::thread([child] {
        while (::waitpid(child->pid, nullptr, 0) == -1 && errno == EINTR) {
        }
        std::lock_guard lock(child->mutex);
        child->ended = true;
        child->endedChanged.notify_all();
    }).detach();
}

}  // namespace

bool StartEngineProcess(const Text& path, const std::vector<Text>& arguments, bool show) {
    std::vector<std::string> argv{GbkToUtf8(path)};
    for (const Text& argument : arguments) argv.push_back(GbkToUtf8(argument));
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!show) {
        for (int fd = 0; fd <= 2; ++fd)
            posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    // The engine outlives no socket or file of ours: a listening socket of the
    // program must close when the program ends.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    // The spawning thread may block signals; the engine starts with none blocked.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int failed = ::posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);

    auto child = std::make_shared<ChildProcess>();
    child->pid = failed ? 0 : pid;
    child->ended = failed != 0;
    {
        std::lock_guard lock(engineMutex);
        engine = child;
    }
    if (failed) return false;
    Reap(child);
    return true;
}

bool EngineProcessRunning() {
    const auto child = CurrentEngine();
    if (!child) return false;
    std::lock_guard lock(child->mutex);
    return !child->ended;
}

bool WaitForEngineProcessEnd(std::chrono::milliseconds timeout) {
    const auto child = CurrentEngine();
    if (!child) return true;
    std::unique_lock lock(child->mutex);
    return child->endedChanged.wait_for(lock, timeout, [&] { return child->ended; });
}

long EngineProcessId() {
    const auto child = CurrentEngine();
    return child ? static_cast<long>(child->pid) : 0;
}

}  // namespace qinglan
