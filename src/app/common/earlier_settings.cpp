/*
 * Copies the download folder an earlier version remembered into the current settings file, and
 * only while the current file names none.
 */
#include "app/common/earlier_settings.h"

#include "app/common/working_folder.h"
#include "base/gbk.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/safe_paths.h"
#include "platform/special_folders.h"

namespace qinglan {

void CarryOverEarlierSettings() {
    const Text& section = Gbk("配置");
    const Text& key = Gbk("下载目录");
    // A non-empty 下载目录 already in the settings wins, so the carry-over never overwrites a folder
    // the user set.
    if (!TextView(platform::ReadIniText(SettingsFilePath(), section, key)).empty()) return;
    const Text data = platform::AppDataFolder();
    if (data.empty()) return;
    const Text earlier = data + "datatemp/downloadconfig.ini";
    if (!platform::FileExists(earlier) || !platform::IsAbsentOrSafeFile(earlier)) return;
    const Text folder = platform::ReadIniText(earlier, section, key);
    // An empty old value writes nothing, leaving the key unset.
    if (!TextView(folder).empty()) platform::WriteIniText(SettingsFilePath(), section, key, folder);
}

}  // namespace qinglan
