// The settings file's memory of the download folder: key 下载目录 of section
// 配置 in downloadconfig.ini of the working folder, GBK bytes kept as they
// are. The file holds other entries (the engine's secret 引擎密钥), which a
// write keeps.
#pragma once

#include "base/text.h"

namespace qinglan {

// Stores the folder as typed or chosen (it may be empty). The result is not
// looked at: a folder that cannot be remembered is proposed again next time.
void SaveDownloadFolderSetting(const Text& folder);

// The folder stored by the last press of the start button; the program's own
// folder (with its trailing "/") when none was ever stored, that is when the
// file or its key is missing. A stored empty folder reads as empty.
Text RememberedDownloadFolder();

}  // namespace qinglan
