// The installation of a downloaded package into the install folder.
#pragma once

namespace qinglan {

// Installs the package of the download folder into the install folder. Runs
// on the UI thread, from the start button (a package found complete) or from
// the progress timer (a download just completed).
void InstallPackage();

}  // namespace qinglan
