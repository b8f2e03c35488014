/*
 * Hands the installation's two routines to the download road at start-up.
 */
#include "app/install/installation_module.h"

#include "app/install/extract_dialog_timer.h"
#include "app/install/install_package.h"
#include "app/ui/installation_call.h"

namespace qinglan {

// The install routine comes first, then the dialog timer's tick.
void InitInstallationModule() { PlugInInstallation({InstallPackage, OnExtractDialogTimer}); }

}  // namespace qinglan
