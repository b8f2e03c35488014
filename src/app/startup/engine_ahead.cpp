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
    // The engine is written once and unpacked at every start (the unpacking
    // began with the program, see ProgramEntry). libcurl is the system's own
    // library here, so there is no archive of it to unpack and no library
    // folder to set.
    const bool prepared = FinishPreparingWorkingFolder();
    InitCurlGlobal();
    // Without a working folder of its own there is no engine to start: a
    // path of one elsewhere could start another's program.
    const bool launched = prepared && LaunchEngineStage(WorkingFolderFile("aria2c"));
    --launchesUnderWay;
    return launched;
}

}  // namespace

void LaunchEngineAhead() {
    std::lock_guard lock(aheadMutex);
    if (ahead.valid()) return;
    std::packaged_task<bool()> task(PrepareAndLaunchEngine);
    ahead = task.get_future();
    ++launchesUnderWay;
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
    return PrepareAndLaunchEngine();
}

bool EngineLaunchUnderWay() { return launchesUnderWay > 0; }

}  // namespace qinglan
