/*
 * Reads the package path and the install folder from the main window's two folder boxes.
 */
#include "app/install/install_folders.h"

#include "app/common/package_paths.h"
#include "app/ui/main_window.h"

namespace qinglan {

// The package location is built by PackagePathIn from the download folder's current text.
Text PackagePath() { return PackagePathIn(MainWindow().Ctl(main_window::kDownloadFolderEdit).GetText()); }

Text InstallFolder() { return MainWindow().Ctl(main_window::kInstallFolderEdit).GetText(); }

}  // namespace qinglan
