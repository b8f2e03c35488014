#include "app/ui/start_download.h"

#include <cstdint>

#include "app/common/package_paths.h"
#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_rpc_client.h"
#include "app/ui/download_folder_setting.h"
#include "app/ui/info_panel.h"
#include "app/ui/installation_call.h"
#include "app/ui/main_window.h"
#include "app/ui/provider_dispatch.h"
#include "app/ui/user_folders.h"
#include "base/blanks.h"
#include "base/gbk.h"
#include "platform/files.h"
#include "platform/safe_paths.h"
#include "support/text/size_texts.h"

namespace qinglan {
namespace {

using namespace main_window;

constexpr int kProgressPeriodMs = 1000;
constexpr int kHealthCheckDelayMs = 15000;

// The free space of the file system that holds the folder (or its nearest
// existing parent), for the health check's space test.
void RecordFreeSpace(const Text& folder) {
    std::int64_t usedMb = 0, freeMb = 0, totalMb = 0;
    GetDiskSpaceMb(folder, usedMb, freeMb, totalMb);
    DownloadTask.FreeSpaceMb = freeMb;
}

// A package that is there without the engine's resume file is complete.
bool PackageIsComplete(const Text& downloadFolder) {
    const Text package = PackagePathIn(downloadFolder);
    return platform::FileExists(package) && !platform::FileExists(ResumeFilePathOf(package));
}

// The box of the folder the press is about: the install folder in install
// mode, else the download folder.
platform::Control PressedFolderBox() {
    platform::Form& window = MainWindow();
    const bool installMode = window.Ctl(kStartDownloadButton).GetText() == Gbk("开始安装");
    return window.Ctl(installMode ? kInstallFolderEdit : kDownloadFolderEdit);
}

// A folder the press hands on must reach the engine, the archiver and the
// installed program's start as it is, and no other account of the machine
// may be able to change what it holds: one that could would put a package of
// its own there for the program to install and start.
bool IsSafeAndCarried(const Text& folder) { return IsCarriedAsTyped(folder) && platform::IsSafeFolder(folder); }

// The folders the press hands on and a package already in the download
// folder (with its resume file, which tells the engine what it already has),
// each as the user's own: the install folder when one is named (else it
// becomes the download folder), and the package's folder, on whose way the
// download folder lies.
bool WhatThePressHandsOnIsSafe(const Text& downloadFolder, const Text& installFolder) {
    const Text package = PackagePathIn(downloadFolder);
    const Text packageFolder = package.substr(0, package.rfind('/') + 1);
    if (!TextView(installFolder).empty() && !IsSafeAndCarried(installFolder)) return false;
    return IsCarriedAsTyped(downloadFolder) && platform::IsSafeFolder(packageFolder) &&
           platform::IsAbsentOrSafeFile(package) && platform::IsAbsentOrSafeFile(ResumeFilePathOf(package));
}

// A blank typed at either end of the folder is dropped: "游戏 " would name a
// folder that looks like "游戏" and is another one. The box shows the folder
// that is used. The folder must then be able to take the files before
// anything is saved, downloaded or installed: an empty box would put them
// into the folder the program was started in. The working folder is no
// place for them either: it is deleted when the window closes after an
// installation, and would take the game along. Nothing is made in a folder
// that another account can change.
bool PressedFolderIsUsable() {
    platform::Control box = PressedFolderBox();
    const Text typed = box.GetText();
    const Text folder(TrimBlanks(TextView(typed)));
    if (folder.size() != TextView(typed).size()) box.SetText(folder);
    if (IsWithinFolder(folder, WorkingFolder()) || !IsSafeAndCarried(folder) || !MakeUsableFolder(folder)) return false;
    platform::Form& window = MainWindow();
    return WhatThePressHandsOnIsSafe(window.Ctl(kDownloadFolderEdit).GetText(),
                                     window.Ctl(kInstallFolderEdit).GetText());
}

// A download that the progress timer still follows is the one to watch: a
// second one into the same file would fail and take the timers with it.
bool DownloadIsFollowed() { return MainWindow().TimerPeriod(kProgressTimer) > 0; }

}  // namespace

void OnStartDownloadClicked() {
    platform::Form& window = MainWindow();
    if (!PressedFolderIsUsable()) {
        ShowPanelMessage(Gbk("目录无效"));
        return;
    }
    if (DownloadIsFollowed()) {
        window.Ctl(kPages).SetCurrentPage(kProgressPage);
        return;
    }
    const Text downloadFolder = window.Ctl(kDownloadFolderEdit).GetText();
    RecordFreeSpace(downloadFolder);
    window.Ctl(kPages).SetCurrentPage(kProgressPage);
    SaveDownloadFolderSetting(downloadFolder);
    if (window.Ctl(kInstallFolderEdit).GetText().empty()) window.Ctl(kInstallFolderEdit).SetText(downloadFolder);

    if (PackageIsComplete(downloadFolder)) {
        HandToInstallation();
        return;
    }

    if (const auto download = ResolveShareLink(CloudConfig.ProviderName, CloudConfig.ShareAddress)) {
        // The folder box is read again: a resolver may have let events run.
        DownloadTask.TaskGid = AddUri(download->address, {.out = PackageNameInFolder(),
                                                          .dir = window.Ctl(kDownloadFolderEdit).GetText(),
                                                          .referer = download->referer,
                                                          .header = download->header,
                                                          .fileAllocation = "trunc"});
    }
    window.SetTimerPeriod(kProgressTimer, kProgressPeriodMs);
    window.SetTimerPeriod(kHealthCheckTimer, kHealthCheckDelayMs);
}

}  // namespace qinglan
