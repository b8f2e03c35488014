#include "app/startup/program_entry.h"

#include <QApplication>

#include "app/startup/loading_window.h"
#include "app/startup/program_values.h"
#include "app/startup/working_folder.h"
#include "app/ui/main_window_form.h"
#include "app/ui/window_shadow.h"
#include "platform/media_player.h"
#include "platform/runtime/program.h"
#include "platform/runtime/skinned_window.h"
#include "platform/system_info.h"

namespace qinglan {

int ProgramEntry() {
    platform::RegisterExitRoutine(ReleaseProgramTexts);
    InitShadowModule();
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ApplyKitStyle();
    LoadMainWindow();
    if (platform::IsProgramEnding()) return 0;
    const int code = QApplication::exec();
    platform::RunExitRoutines();
    return code;
}

void LoadMainWindow() {
    platform::Form& window = CreateMainWindow();
    // Destroying the main window ends the program.
    QObject::connect(&window, &platform::Form::Destroyed, qApp, [] { QCoreApplication::quit(); });
    window.Load();
}

void DisableDepForProcess() {
    if (platform::GetSystemDEPPolicy() >= 2) platform::SetProcessDEPPolicy(0);
}

void OnMainWindowCreated() {
    DisableDepForProcess();
    CreateLoadingWindow().LoadModal();
    // A start-up that ended the program (watchdog, engine failure) goes no further.
    if (platform::IsProgramEnding()) return;
    platform::Form& window = MainWindow();
    window.Ctl("按钮EX10").SetCursor(31, 31);
    window.Ctl("标签EX2").SetCursor(31, 31);
    SetWindowShadow(window.Window(), 5);
    platform::PlayWindowTransition(window.Window(), 12, 1);
    if (!CloudConfig.BackgroundMusicSetting.empty()) platform::PlayMusic(MusicFilePath(), -1);
}

}  // namespace qinglan
