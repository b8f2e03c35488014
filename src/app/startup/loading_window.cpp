#include "app/startup/loading_window.h"

#include <atomic>

#include "app/startup/read_configuration.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "platform/runtime/form_holder.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/program.h"

namespace qinglan {
namespace {

using namespace loading_window;
using K = platform::ControlKind;

platform::FormHolder holder;
std::atomic<bool> workerRunning{false};

platform::FormSpec Spec() {
    platform::FormSpec spec;
    spec.name = "LoadingWindow";
    spec.width = 160;
    spec.height = 34;
    spec.left = -1;
    spec.top = -1;
    spec.caption = "正在加载中";
    spec.borderless = true;
    // Start-up runs to its end or to the watchdog: the user cannot close it away.
    spec.closableByUser = false;
    spec.controls = {
        {kSkin, K::Window, nullptr, 0, 0, 0, 160, 34, nullptr, true, false},
        {kFrame, K::GroupBox, nullptr, 0, 0, 0, 160, 34, nullptr, true, false},
        {kAnimation, K::Picture, kFrame, 0, 11, 3, 30, 30, ":/loading.gif", true, false},
        {kLabel, K::Label, kFrame, 0, 42, 6, 110, 24, "正在加载中", true, false},
    };
    spec.timers = {{kWatchdogTimer, kLoadingWatchdogMs}};
    spec.events = {
        {nullptr, platform::FormEvent::Created, OnLoadingWindowCreated},
        {kWatchdogTimer, platform::FormEvent::PeriodElapsed, OnLoadingWatchdogTimer},
    };
    return spec;
}

}  // namespace

platform::Form& CreateLoadingWindow() { return holder.Hold(Spec()); }

platform::Form& LoadingWindow() { return holder.Get(); }

void ReleaseLoadingWindow() { holder.Release(); }

void OnLoadingWindowCreated() {
    // The worker holds both windows it writes to, so they outlive its work even
    // when the program has gone on without it (a watchdog that fired).
    workerRunning = true;
    if (!platform::StartThread([mainWindow = ShareMainWindow(), loadingWindow = holder.Share()] {
            StartupWorkerThread();
            workerRunning = false;
        }))
        workerRunning = false;
}

bool StartupWorkerRunning() { return workerRunning; }

void StartupWorkerThread() { ReadConfiguration(); }

void OnLoadingWatchdogTimer() {
    LoadingWindow().SetTimerPeriod(kWatchdogTimer, 0);
    platform::ShowMessageBox(Gbk("获取云端数据失败，请尝试重新运行"), platform::kMessageBoxIconInformation);
    platform::EndProgram(0);
}

}  // namespace qinglan
