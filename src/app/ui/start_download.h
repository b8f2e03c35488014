// The start button 按钮EX2 of the folder page: the only place where a
// download begins.
#pragma once

namespace qinglan {

// Click of 按钮EX2, in both modes of the folder page. A mode's folder that is
// empty, relative, or cannot be made or written shows "目录无效" and nothing
// else happens; while a download is followed the press only shows its
// progress page again. Otherwise it records the download folder's free space,
// shows the progress page, remembers the folder, and either hands a complete
// package to the installation or adds the download through the provider
// dispatch and starts the progress and health-check timers. The download
// itself is not checked here: the health check finds what failed.
void OnStartDownloadClicked();

}  // namespace qinglan
