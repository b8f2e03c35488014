#include "app/ui/download_folder_setting.h"

#include "app/common/working_folder.h"
#include "base/gbk.h"
#include "platform/ini_file.h"
#include "platform/special_folders.h"

namespace qinglan {

void SaveDownloadFolderSetting(const Text& folder) {
    platform::WriteIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录"), folder);
}

Text RememberedDownloadFolder() {
    // The file may exist for the engine's secret alone: a missing key, like a
    // missing file, means no folder was ever stored.
    return platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录"), platform::ProgramFolder());
}

}  // namespace qinglan
