#include "app/startup/program_entry.h"

#include <QApplication>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/install/installation_module.h"
#include "app/startup/engine_ahead.h"
#include "app/startup/loading_window.h"
#include "app/ui/main_window.h"
#include "app/ui/window_shadow.h"
#include "platform/media_player.h"
#include "platform/runtime/destroyed_window_watch.h"
#include "platform/runtime/form_holder.h"
#include "platform/runtime/program.h"
#include "platform/runtime/qt_translations.h"
#include "platform/runtime/skinned_window.h"
#include "platform/runtime/termination_signals.h"
#include "platform/runtime/ui_thread.h"
#include "platform/system_info.h"
#include "support/win/window_finder.h"

namespace qinglan {

int ProgramEntry() {
    // The program's windows live inside this call, never past the application
    // object; an exit from inside the message loop (a lost display) ends the
    // engine with the program and leaves them to the process's end.
    platform::FormOwner windows;
    const platform::ForeignExitGuard foreignExit;
    // A main window destroyed by another client of the display closes, and
    // so ends the program, as a close by the window manager does.
    platform::DestroyedWindowWatch destroyedWindows;
    platform::RegisterExitRoutine([] {
        // An end during start-up (the watchdog's) may meet the worker or the
        // engine's start still writing the texts, and an end on another
        // thread (a termination signal's) the UI thread still reading them:
        // they then go with the process.
        if (!StartupWorkerRunning() && !EngineLaunchUnderWay() && platform::IsUiThread()) ReleaseProgramTexts();
    });
    InitWindowFinderModule();
    InitShadowModule();
    InitInstallationModule();
    // The session's end or Ctrl+C ends the program as its own end does, so the
    // engine ends with it.
    platform::EndProgramOnTerminationSignals();
    // The engine's files are unpacked and the engine starts while the windows
    // are built, once an end by a signal would stop it and take its run
    // configuration with it; start-up's stage waits for it.
    LaunchEngineAhead();
    QApplication::setQuitOnLastWindowClosed(false);
    platform::ApplyKitStyle();
    platform::LoadQtTranslations();
    LoadMainWindow();
    // An end begun during start-up on another thread (a termination signal's)
    // may still be running its routines: the process ends with them, never
    // beside them.
    if (platform::IsProgramEnding()) {
        platform::EndProgram(0);
        return 0;
    }
    // A main window closed while it opened (its fade lets events run) ended
    // the program before the message loop began: a loop now would run
    // without a window.
    const int code = MainWindow().Exists() ? QApplication::exec() : 0;
    platform::RunExitRoutines();
    return code;
}

void LoadMainWindow() {
    platform::Form& window = CreateMainWindow(OnMainWindowCreated);
    // Destroying the main window ends the program: the message loop ends as
    // soon as it is back, whatever else still shows. (A quit would first ask
    // every window to close, and the archiver's dialog refuses while an
    // extraction it cancels is winding down, which would keep the program
    // alive without a window.)
    QObject::connect(&window, &platform::Form::Destroyed, qApp, [] { QCoreApplication::exit(0); });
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
    window.Ctl(main_window::kStartInstallButton).SetCursor(31, 31);
    window.Ctl(main_window::kCustomInstallLabel).SetCursor(31, 31);
    SetWindowShadow(window.Window(), 5);
    platform::PlayWindowTransition(window.Window(), 12, 1);
    if (!CloudConfig.BackgroundMusicSetting.empty()) platform::PlayMusic(MusicFilePath(), -1);
}

}  // namespace qinglan
