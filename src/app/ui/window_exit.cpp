#include "app/ui/window_exit.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/ui/main_window.h"
#include "app/ui/user_folders.h"
#include "platform/files.h"
#include "platform/media_player.h"
#include "platform/runtime/skinned_window.h"
#include "platform/runtime/window_properties.h"
#include "platform/shell.h"

namespace qinglan {
namespace {

using namespace main_window;

// The kit's window effect 12 with the closing parameter; returns when done.
void PlayClosingTransition() { platform::PlayWindowTransition(MainWindow().Window(), 12, 2); }

// Marks the window as on its way out; false when it already is, or is gone.
// Its closing fade lets clicks run: a second press of either button (a double
// click) must neither start the installed program again nor run the close
// button's clean-up on a window that "立即体验" is taking away.
bool StartLeaving(platform::Form& window) {
    constexpr char kLeaving[] = "qinglanLeaving";
    QObject* widget = window.Window();
    if (!widget || platform::HasWindowProp(widget, kLeaving)) return false;
    platform::SetWindowProp(widget, kLeaving, 1);
    return true;
}

bool IsExecutableFile(const Text& path) {
    std::error_code error;
    const std::filesystem::path native = platform::GbkPath(path);
    return std::filesystem::is_regular_file(native, error) && ::access(native.c_str(), X_OK) == 0;
}

}  // namespace

void OnCloseClicked() {
    platform::Form& window = MainWindow();
    if (!StartLeaving(window)) return;
    PlayClosingTransition();
    window.SetTimerPeriod(kProgressTimer, 0);
    // The music box shows only when music is configured.
    if (window.Ctl(kMusicBox).IsVisible()) {
        platform::StopMusic();
        platform::DeleteFileAt(MusicFilePath());
    }
    // Installed: the engine, the music and the settings file are no longer needed.
    if (window.Ctl(kPages).CurrentPage() == kFinishedPage) RemoveWorkingFolder();
    window.Destroy();
}

LaunchTarget InstalledProgram(const Text& installFolder) {
    // A typed folder may lack its "/", a configured name may bring one.
    const Text& folderName = CloudConfig.ProgramFolderName;
    const Text folder = TextView(folderName).empty() ? WithOneSeparator(installFolder)
                                                     : WithOneSeparator(PathInFolder(installFolder, folderName));
    return {PathInFolder(folder, CloudConfig.MainProgramName), folder};
}

void OnLaunchNowClicked() {
    platform::Form& window = MainWindow();
    if (!StartLeaving(window)) return;
    const LaunchTarget target = InstalledProgram(window.Ctl(kInstallFolderEdit).GetText());
    if (IsExecutableFile(target.program)) {
        platform::StartProgram(target.program, target.workingFolder);
    } else {
        platform::ShellOpen(target.program);
    }
    PlayClosingTransition();
    window.Destroy();
}

}  // namespace qinglan
