// The installation's start: its routines go into the download road's places.
#pragma once

namespace qinglan {

// The installation module's initialiser, run by the program entry: the start
// button and the progress timer hand complete packages to InstallPackage, and
// 时钟3 runs OnExtractDialogTimer.
void InitInstallationModule();

}  // namespace qinglan
