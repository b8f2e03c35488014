#include "app/engine/engine_secret.h"

#include "app/common/working_folder.h"
#include "base/gbk.h"
#include "platform/ini_file.h"

namespace qinglan {

Text EngineSecretSetting() {
    const Text secret = platform::ReadIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"));
    // An empty secret would leave the interface open to anyone who reaches it.
    return TextView(secret).empty() ? Text(kDefaultEngineSecret) : secret;
}

}  // namespace qinglan
