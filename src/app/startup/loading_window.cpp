#include "app/startup/loading_window.h"

#include "app/startup/read_configuration.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/program.h"
#include "base/gbk.h"

namespace qinglan {
namespace {

using K = platform::ControlKind;
platform::Form* current = nullptr;

platform::FormSpec LoadingWindowSpec() {
    platform::FormSpec spec;
    spec.name = "LoadingWindow";
    spec.width = 160;
    spec.height = 34;
    spec.left = -1;
    spec.top = -1;
    spec.caption = "正在加载中";
    spec.borderless = true;
    spec.controls = {
        {"窗口EX3", K::Window, nullptr, 0, 0, 0, 160, 34, nullptr, true, false},
        {"分组框EX2", K::GroupBox, nullptr, 0, 0, 0, 160, 34, nullptr, true, false},
        {"加载1", K::Picture, "分组框EX2", 0, 11, 3, 30, 30, ":/loading.gif", true, false},
        {"加载中1", K::Label, "分组框EX2", 0, 42, 6, 110, 24, "正在加载中", true, false},
    };
    spec.timers = {{"判断预加载窗口", kLoadingWatchdogMs}};
    spec.events = {
        {nullptr, platform::FormEvent::Created, OnLoadingWindowCreated},
        {"判断预加载窗口", platform::FormEvent::PeriodElapsed, OnLoadingWatchdogTimer},
    };
    return spec;
}

}  // namespace

platform::Form& CreateLoadingWindow() {
    // Older form objects are kept: a worker of an earlier start-up may still hold one.
    current = new platform::Form(LoadingWindowSpec());
    return *current;
}

platform::Form& LoadingWindow() { return *current; }

void OnLoadingWindowCreated() { platform::StartThread(StartupWorkerThread); }

void StartupWorkerThread() { ReadConfiguration(); }

void OnLoadingWatchdogTimer() {
    LoadingWindow().SetTimerPeriod("判断预加载窗口", 0);
    platform::ShowMessageBox(Gbk("获取云端数据失败，请尝试重新运行"), platform::kMessageBoxIconInformation);
    platform::EndProgram(0);
}

}  // namespace qinglan
