#include "app/install/install_package.h"

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_rpc_client.h"
#include "app/install/install_folders.h"
#include "app/install/package_space.h"
#include "app/install/unpack_package.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "base/text_ops.h"
#include "platform/files.h"
#include "platform/media_player.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/program.h"
#include "platform/shell.h"
#include "support/text/size_texts.h"

namespace qinglan {
namespace {

using namespace main_window;

// An installation runs from its start to its end, its extraction included,
// inside the call; events handled meanwhile do not start another one.
bool installing = false;

class InstallingNow {
public:
    InstallingNow() { installing = true; }
    ~InstallingNow() { installing = false; }
};

// The archiver cannot unpack rar: the package goes to the desktop's handler
// for the user to unpack it by hand, and the program ends.
void RefuseRarPackage() {
    platform::StopMusic();
    platform::DeleteFileAt(MusicFilePath());
    platform::ShellOpen(PackagePath());
    platform::ShowMessageBox(Gbk("rar安装失败了请手动解压吧！"));
    platform::EndProgram(0);
}

void ShowInstallingState() {
    platform::Form& window = MainWindow();
    platform::PauseMusic();
    window.Ctl(kStateLabel).SetText(Gbk("正在安装"));
    window.SetCaption(Gbk("正在安装"));
    for (const char* control : {kProgressBar, kProgressFrame, kProgressLabel}) window.Ctl(control).SetVisible(false);
    window.Ctl(kMusicBox).SetEnabled(false);
    for (const char* control : {kProgressHint, kAutoInstallBox}) window.Ctl(control).SetVisible(false);
}

// The information panel explains, and its button leads to the folder page in
// install mode, where another install folder can be chosen.
void ShowNoSpacePanel(const Text& sizeText) {
    platform::Form& window = MainWindow();
    platform::Control panel = window.Ctl(kInfoPanel);
    panel.Move(panel.Left(), 207);
    panel.SetVisible(true);
    window.Ctl(kInfoReadButton).SetVisible(false);
    window.Ctl(kInstallErrorReadButton).SetVisible(true);
    window.Ctl(kInstallFolderEdit).SetVisible(true);
    window.Ctl(kInfoDetails).SetVisible(false);
    window.Ctl(kInfoText).SetVisible(true);
    window.Ctl(kInfoText).SetText(NoSpaceMessage(sizeText, DownloadTask.FreeSpaceMb));
    window.Ctl(kStateLabel).SetText(Gbk("剩余空间不足，请更换安装位置"));
}

}  // namespace

void InstallPackage() {
    if (installing) return;
    const InstallingNow now;
    // The engine goes first, whatever happens next: the package is complete.
    ShutdownEngine();
    if (RightBytes(TextView(StartupConfig.PackageFileName), 3) == "rar") {
        RefuseRarPackage();
        return;
    }
    std::int64_t usedMb = 0, totalMb = 0;
    GetDiskSpaceMb(InstallFolder(), usedMb, DownloadTask.FreeSpaceMb, totalMb);
    const Text sizeText = PackageSizeText(FileSizeOnDisk(PackagePath()));
    if (!HasSpaceFor(DownloadTask.FreeSpaceMb, sizeText)) {
        ShowNoSpacePanel(sizeText);
        return;
    }
    ShowInstallingState();
    UnpackPackage();
}

}  // namespace qinglan
