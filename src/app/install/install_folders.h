// Where the installation reads and writes, from the main window's folder
// boxes: the package in the download folder, and the install folder.
#pragma once

#include "base/text.h"

namespace qinglan {

// The package in the download folder, as the start button found it complete.
Text PackagePath();
// The install folder's text.
Text InstallFolder();

}  // namespace qinglan
