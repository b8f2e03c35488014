// The download road's hand-over to the installation.
#pragma once

#include <functional>

namespace qinglan {

// Runs InstallPackage: from the start button for a package found complete,
// and from the progress timer when a download completes.
void HandToInstallation();

// Tests of the download road stand in for the installation here (it would
// stop the engine and extract the package): when set, it is called instead of
// InstallPackage. The program itself never sets it.
std::function<void()>& InstallationTestHook();

}  // namespace qinglan
