/*
 * Keeps one set of installation routines in a function-local static and forwards both entry points
 * to it; an empty routine is skipped.
 */
#include "app/ui/installation_call.h"

#include <utility>

namespace qinglan {
namespace {

InstallationRoutines& Plugged() {
    static InstallationRoutines routines;
    return routines;
}

}  // namespace

void PlugInInstallation(InstallationRoutines routines) { Plugged() = std::move(routines); }

void HandToInstallation() {
    if (Plugged().installPackage) Plugged().installPackage();
}

void RunExtractDialogTimer() {
    if (Plugged().onExtractDialogTimer) Plugged().onExtractDialogTimer();
}

}  // namespace qinglan
