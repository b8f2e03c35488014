/*
 * Derives the package path and the install folder from the main window's folder boxes.
 */
#include "app/install/package_paths.h"

#include "app/common/program_values.h"
#include "app/ui/main_window.h"

namespace qinglan {

Text PackagePath() {
    // Nothing is put between the folder and the file name, so the folder text must end in a
    // separator.
    return MainWindow().Ctl(main_window::kDownloadFolderEdit).GetText() + StartupConfig.PackageFileName;
}

Text InstallFolder() { return MainWindow().Ctl(main_window::kInstallFolderEdit).GetText(); }

}  // namespace qinglan
