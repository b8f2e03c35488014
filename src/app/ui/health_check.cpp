#include "app/ui/health_check.h"

#include <cmath>
#include <cstdint>

#include "app/common/package_paths.h"
#include "app/common/program_values.h"
#include "app/engine/engine_rpc_client.h"
#include "app/ui/info_panel.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "base/leading_number.h"
#include "base/text_ops.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "support/text/size_texts.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

using namespace main_window;

constexpr double kBytesPerMb = 1048576.0;
// Sizes closer than this count as equal.
constexpr double kTolerance = 1e-7;

Text ErrorIdLine() { return Gbk("错误ID后8位：") + RightBytes(TextView(StartupConfig.DocumentId), 8) + "\r\n"; }

// The free space of the download folder's file system now: the part of the
// package already there has taken its share of the space recorded at the press.
void RecordFreeSpaceNow() {
    std::int64_t usedMb = 0, freeMb = 0, totalMb = 0;
    GetDiskSpaceMb(MainWindow().Ctl(kDownloadFolderEdit).GetText(), usedMb, freeMb, totalMb);
    DownloadTask.FreeSpaceMb = freeMb;
}

// Ends the watching of the task and removes it from the engine.
void DropTask() {
    MainWindow().SetTimerPeriod(kProgressTimer, 0);
    RemoveTask(DownloadTask.TaskGid);
}

void DeletePackageFiles() {
    const Text package = PackagePathIn(MainWindow().Ctl(kDownloadFolderEdit).GetText());
    platform::DeleteFileAt(package);
    platform::DeleteFileAt(ResumeFilePathOf(package));
}

}  // namespace

Text SpaceFailureMessage(double packageBytes) {
    // The size is followed by a blank, as the progress label shows sizes.
    return ErrorIdLine() + Gbk("提示：需要") + FormatByteSize(packageBytes) + " " + Gbk("当前选择位置剩余") +
           FormatByteSize(static_cast<double>(DownloadTask.FreeSpaceMb) * kBytesPerMb) + "\r\n" +
           Gbk("剩余空间不足，请更换下载位置");
}

Text StallFailureMessage() { return ErrorIdLine() + Gbk("提示：文件续传失败，请重新运行下载器重新下载"); }

Text NoSizeFailureMessage() {
    return ErrorIdLine() + Gbk("地址ID后10位：") + RightBytes(TextView(CloudConfig.ShareAddress), 10) + "\r\n" +
           Gbk("提示：请联系管理员");
}

void OnHealthCheckTimer() {
    platform::Form& window = MainWindow();
    // Lets waiting events run first: a progress tick may rewrite the labels.
    const TaskStatus status = TellStatus(DownloadTask.TaskGid);
    const double totalBytes = LeadingNumber(TextView(status.TotalLengthText));
    const double totalMb = totalBytes / kBytesPerMb;
    // What is complete already lies on the disk: only the rest needs space.
    const double missingBytes = totalBytes - LeadingNumber(TextView(status.DoneLengthText));
    RecordFreeSpaceNow();
    const double freeMb = static_cast<double>(DownloadTask.FreeSpaceMb);

    if (freeMb - missingBytes / kBytesPerMb < -kTolerance) {
        DropTask();
        DeletePackageFiles();
        // The part that was there is gone with the files: the next attempt
        // needs the whole package, and has the space they took back.
        RecordFreeSpaceNow();
        ShowFailurePanel();
        window.Ctl(kInfoDetails).SetText(SpaceFailureMessage(totalBytes));
        window.Ctl(kPages).SetCurrentPage(kLocationPage);
    }

    if (window.Ctl(kPages).CurrentPage() == kProgressPage) {
        const Text progressLabel = window.Ctl(kProgressLabel).GetText();
        const Text stateLabel = window.Ctl(kStateLabel).GetText();
        const bool stalled = TextRightOf(progressLabel, Gbk("速度：")) == "0Byte" && std::fabs(totalMb) > kTolerance &&
                             stateLabel != Gbk("正在整合安装包") && stateLabel != Gbk("正在安装");
        if (stalled) {
            DropTask();
            DeletePackageFiles();
            ShowFailurePanel();
            window.Ctl(kStateLabel).SetText(Gbk("请重新运行下载器下载"));
            window.Ctl(kInfoDetails).SetText(StallFailureMessage());
        }
        // Tested whatever the stall test found: both may act in one run.
        if (TextBetween(window.Ctl(kProgressLabel).GetText(), "/", Gbk(" 剩余：")) == "0Byte") {
            DropTask();
            ShowFailurePanel();
            platform::ShellOpen(StartupConfig.WebPageAddress);
            window.Ctl(kStateLabel).SetText(Gbk("下载失败请重试或官网下载"));
            window.Ctl(kInfoDetails).SetText(NoSizeFailureMessage());
        }
    }

    window.SetTimerPeriod(kHealthCheckTimer, 0);
}

}  // namespace qinglan
