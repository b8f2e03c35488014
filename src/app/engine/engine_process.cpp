#include "app/engine/engine_process.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "base/gbk.h"
#include "platform/process_spawn.h"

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

}  // namespace

bool StartEngineProcess(const Text& path, const std::vector<Text>& arguments, bool show) {
    std::vector<std::string> argv{GbkToUtf8(path)};
    for (const Text& argument : arguments) argv.push_back(GbkToUtf8(argument));
    const pid_t pid = platform::SpawnProcess(argv, {.quiet = !show});

    auto child = std::make_shared<ChildProcess>();
    child->pid = pid < 0 ? 0 : pid;
    child->ended = pid < 0;
    {
        std::lock_guard lock(engineMutex);
        engine = child;
    }
    if (pid < 0) return false;
    // The program learns at once when the engine has gone.
    platform::ReapInBackground(pid, [child] {
        std::lock_guard lock(child->mutex);
        child->ended = true;
        child->endedChanged.notify_all();
    });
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
