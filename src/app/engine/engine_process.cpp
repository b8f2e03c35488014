#include "app/engine/engine_process.h"

#include <signal.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "base/gbk.h"
#include "platform/loopback_ports.h"
#include "platform/process_spawn.h"
#include "platform/runtime/program.h"

namespace qinglan {
namespace {

struct ChildProcess {
    pid_t pid = 0;
    bool standIn = false;  // the program's own process, standing in for a test
    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
};

// How long the end of the program waits for the engine: asked to stop, it
// saves the state of its downloads (their resume files) and ends about a
// second later, at its next look at the signal; one that does not is killed.
constexpr auto kStopWait = std::chrono::milliseconds(1500);
constexpr auto kKilledWait = std::chrono::milliseconds(500);

std::mutex engineMutex;
std::shared_ptr<ChildProcess> engine;

std::shared_ptr<ChildProcess> CurrentEngine() {
    std::lock_guard lock(engineMutex);
    return engine;
}

}  // namespace

bool StartEngineProcess(const Text& path, const std::vector<Text>& arguments, bool show,
                        const std::vector<std::string>& environment) {
    static std::once_flag endsWithTheProgram;
    std::call_once(endsWithTheProgram, [] { platform::RegisterExitRoutine([] { StopEngineProcess(); }); });
    std::vector<std::string> argv{GbkToUtf8(path)};
    for (const Text& argument : arguments) argv.push_back(GbkToUtf8(argument));

    auto child = std::make_shared<ChildProcess>();
    pid_t pid = -1;
    {
        // Started and recorded in one step: the routine of the end (registered
        // above, so it runs when the end comes after this look) waits for the
        // step and stops the engine; after the end no engine starts, as it
        // would outlive the program (the start-up worker may still be at work).
        std::lock_guard lock(engineMutex);
        if (!platform::IsProgramEnding())
            pid = platform::SpawnProcess(argv, {.quiet = !show, .environment = environment});
        child->pid = pid < 0 ? 0 : pid;
        child->ended = pid < 0;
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

bool EngineHoldsConnection(const platform::LoopbackConnection& connection) {
    const auto child = CurrentEngine();
    if (!child) return false;
    // Held while looking: the process is reaped only after `ended` is set,
    // which waits for this lock, so the id is the engine's throughout.
    std::lock_guard lock(child->mutex);
    return !child->ended && platform::LoopbackConnectionPeer(connection, child->pid) == platform::PortListener::Process;
}

void StandInForEngineProcess() {
    auto child = std::make_shared<ChildProcess>();
    child->pid = ::getpid();
    child->standIn = true;
    std::lock_guard lock(engineMutex);
    engine = child;
}

bool StopEngineProcess() {
    const auto child = CurrentEngine();
    if (!child) return true;
    if (child->standIn) {
        std::lock_guard lock(child->mutex);
        child->ended = true;
        child->endedChanged.notify_all();
        return true;
    }
    // Signalled only while not yet reaped, so the id is still the engine's.
    const auto signal = [&](int number) {
        std::lock_guard lock(child->mutex);
        if (!child->ended) ::kill(child->pid, number);
    };
    signal(SIGTERM);
    if (WaitForEngineProcessEnd(kStopWait)) return true;
    signal(SIGKILL);
    return WaitForEngineProcessEnd(kKilledWait);
}

}  // namespace qinglan
