#include "app/startup/engine_ahead.h"

#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "app/common/working_folder.h"
#include "app/engine/engine_launch.h"
#include "app/startup/system_checks.h"

namespace qinglan {
namespace {

std::mutex aheadMutex;
std::future<bool> ahead;  // the start begun ahead, until start-up takes it
std::atomic<int> launchesUnderWay{0};

bool PrepareAndLaunchEngine() {
    // The engine is written once and unpacked at every start. libcurl is the
    // system's own library here, so there is no archive of it to unpack and
    // no library folder to set.
    const bool prepared = PrepareWorkingFolder();
    InitCurlGlobal();
    // Without a working folder of its own there is no engine to start: a
    // path of one elsewhere could start another's program.
    return prepared && LaunchEngineStage(WorkingFolderFile("aria2c"));
}

// Counted from before the start begins, so that an end never misses one about
// to begin.
bool CountedLaunch() {
    const bool launched = PrepareAndLaunchEngine();
    --launchesUnderWay;
    return launched;
}

}  // namespace

void LaunchEngineAhead() {
    std::lock_guard lock(aheadMutex);
    if (ahead.valid()) return;
    ++launchesUnderWay;
    std::packaged_task<bool()> task(CountedLaunch);
    ahead = task.get_future();
    std::thread(std::move(task)).detach();
}

bool FinishLaunchingEngine() {
    std::future<bool> started;
    {
        std::lock_guard lock(aheadMutex);
        started = std::move(ahead);
    }
    if (started.valid()) return started.get();
    ++launchesUnderWay;
    return CountedLaunch();
}

bool EngineLaunchUnderWay() { return launchesUnderWay > 0; }

}  // namespace qinglan
