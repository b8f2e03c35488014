#include "app/install/unpack_package.h"

#include <QObject>

#include "app/common/program_values.h"
#include "app/install/install_folders.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "platform/files.h"
#include "platform/runtime/archiver_host.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/program.h"
#include "platform/shell.h"
#include "support/archive/archiver_library.h"
#include "support/archive/archiver_wrapper.h"

namespace qinglan {
namespace {

using namespace main_window;

// The extraction's period of the dialog timer: it looks for the dialog at once.
constexpr int kDialogSearchPeriod = 1;

// Runs the extraction. False when the program is to end instead of going on:
// an end was asked for while the archiver let events run, or the main window
// was closed meanwhile.
bool Extract(int& result) {
    const std::shared_ptr<platform::Form> window = ShareMainWindow();
    const auto cancel = [] { platform::CancelArchiverDialogs(); };
    // The extraction's threads run inside the mapped library: the end of the
    // program waits for them.
    platform::ProgramEndHold hold(cancel);
    const QMetaObject::Connection closing = QObject::connect(window.get(), &platform::Form::Destroyed, cancel);
    result = ExtractArchive(static_cast<std::intptr_t>(window->Id()), PackagePath(), InstallFolder(), Text(), {}, false,
                            1, 1, true, true, nullptr);
    QObject::disconnect(closing);
    const bool ended = hold.Release();
    return !ended && window->Exists();
}

void ShowFailurePanel() {
    platform::Form& window = MainWindow();
    window.Ctl(kInfoPanel).SetVisible(true);
    window.Ctl(kInfoReadButton).SetVisible(false);
    for (const char* control : {kInstallErrorReadButton, kInstallFolderEdit, kInfoDetails})
        window.Ctl(control).SetVisible(true);
    window.Ctl(kInfoText).SetVisible(false);
    window.Ctl(kInfoDetails).SetText(Gbk("安装失败了请手动解压吧"));
    window.Ctl(kStateLabel).SetText(Gbk("安装失败了请手动解压吧"));
}

}  // namespace

void UnpackPackage() {
    LoadArchiverDll();
    MainWindow().SetTimerPeriod(kExtractDialogTimer, kDialogSearchPeriod);
    int result = 0;
    if (!Extract(result)) return;
    if (result == 0) {
        FinishInstall();
        return;
    }
    ShowFailurePanel();
    // What the archiver could not do, the user may do by hand.
    platform::ShellOpen(PackagePath());
}

void FinishInstall() {
    UnloadArchiverDll();
    platform::Form& window = MainWindow();
    window.SetCaption(Gbk("安装完成"));
    window.Ctl(kPages).SetCurrentPage(kFinishedPage);
    platform::Control music = window.Ctl(kMusicBox);
    music.SetEnabled(true);
    music.SetChecked(false);  // the music stays paused
    if (CloudConfig.AskDeletePackage != Gbk("是")) return;
    if (platform::ShowMessageBox(Gbk("安装已完成是否删除安装包？"), platform::kMessageBoxYesNo, Gbk("提示")) ==
        platform::kMessageBoxAnswerYes)
        platform::DeleteFileAt(PackagePath());
}

}  // namespace qinglan
