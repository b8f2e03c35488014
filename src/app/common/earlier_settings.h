// The settings an earlier version kept in its working folder "datatemp" of the
// application-data folder. That name is one any program may use, so the
// folder is only read, never changed or removed.
#pragma once

namespace qinglan {

// When the settings file names no download folder yet, takes the one that
// datatemp/downloadconfig.ini remembers (section 配置, key 下载目录), if that
// file is the user's own and no other account may write it.
void CarryOverEarlierSettings();

}  // namespace qinglan
