// The start button 按钮EX2 of the folder page: the only place where a
// download begins.
#pragma once

namespace qinglan {

// Click of 按钮EX2, in both modes of the folder page: records the download
// folder's free space, shows the progress page, remembers the folder, and
// either hands a complete package to the installation or adds the download
// through the provider dispatch and starts the progress and health-check
// timers. Nothing of it is checked here: the health check finds what failed.
void OnStartDownloadClicked();

}  // namespace qinglan
