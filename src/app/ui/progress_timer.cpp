#include "app/ui/progress_timer.h"

#include "app/common/program_values.h"
#include "app/engine/engine_rpc_client.h"
#include "app/ui/info_panel.h"
#include "app/ui/installation_call.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "base/leading_number.h"
#include "support/text/size_texts.h"

namespace qinglan {
namespace {

using namespace main_window;

}  // namespace

Text ProgressLabelText(const Text& completed, const Text& totalLength, const Text& remaining, const Text& speed) {
    return completed + "/" + FormatByteSize(LeadingNumber(TextView(totalLength))) + Gbk(" 剩余：") + remaining +
           Gbk(" 速度：") + speed;
}

void OnProgressTimer() {
    platform::Form& window = MainWindow();
    // Lets waiting events run first: the health check may run in there.
    const TaskStatus status = TellStatus(DownloadTask.TaskGid);
    // The health check may have given the download up in there (or the
    // window closed): the task is gone, and the engine's empty answer about
    // it must not cover the health check's verdict on the labels.
    if (window.TimerPeriod(kProgressTimer) == 0) return;
    if (status.StatusText == "error") window.SetTimerPeriod(kProgressTimer, 0);

    const int percent = static_cast<int>(LeadingNumber(TextView(status.PercentText)));
    window.Ctl(kProgressBar).SetPosition(percent);
    const Text percentText = status.PercentText + "%";
    window.Ctl(kProgressLabel)
        .SetText(
            ProgressLabelText(status.CompletedText, status.TotalLengthText, status.RemainingText, status.SpeedText));
    window.Ctl(kStateLabel).SetText(percentText);
    window.SetCaption(Gbk("已下载") + percentText);
    if (percent == 100) {
        window.Ctl(kStateLabel).SetText(Gbk("正在整合安装包"));
        // Done: the health check has nothing left to find.
        window.SetTimerPeriod(kHealthCheckTimer, 0);
    }

    if (status.StatusText != Gbk("完成")) return;
    window.SetTimerPeriod(kProgressTimer, 0);
    if (window.Ctl(kAutoInstallBox).IsChecked()) {
        HandToInstallation();
    } else {
        // The panel's button leads to the folder page in install mode.
        ShowPanelMessage(Gbk("已下载完成请您选择位置进行安装"), PanelButton::ChooseInstallFolder);
    }
}

}  // namespace qinglan
