// The installation's places in the download road. The installation builds on
// the window's handlers, so it plugs its routines in here when the program
// starts (InitInstallationModule); while none is plugged in, as in tests that
// leave the installation out, its places do nothing.
#pragma once

#include <functional>

namespace qinglan {

struct InstallationRoutines {
    std::function<void()> installPackage;        // InstallPackage
    std::function<void()> onExtractDialogTimer;  // the period of 时钟3
};

// Plugs the installation's routines in, in place of those plugged in before.
void PlugInInstallation(InstallationRoutines routines);

// Runs InstallPackage: from the start button for a package found complete,
// and from the progress timer when a download completes.
void HandToInstallation();

// The period of 时钟3, bound in the main window's event table: the
// installation's search for the archiver's dialog.
void RunExtractDialogTimer();

}  // namespace qinglan
