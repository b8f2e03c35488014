/*
 * Supplies the engine's secret. A value set in the settings file comes first; otherwise
 * kEngineSecretBits / 8 random bytes become hexadecimal text, so 128 bits give 16 bytes and 32
 * digits.
 */
#include "app/engine/engine_secret.h"

#include "app/common/working_folder.h"
#include "base/gbk.h"
#include "base/hex_text.h"
#include "platform/ini_file.h"
#include "platform/system_random.h"

namespace qinglan {

Text EngineSecretSetting() {
    return platform::ReadIniText(WorkingFolderFile("downloadconfig.ini"), Gbk("配置"), Gbk("引擎密钥"));
}

Text NewEngineSecret() {
    const ByteArray bytes = platform::SystemRandomBytes(kEngineSecretBits / 8);
    return bytes.empty() ? Text() : BytesToHexText(bytes);
}

Text EngineSecret() {
    const Text setting = EngineSecretSetting();
    return TextView(setting).empty() ? NewEngineSecret() : setting;
}

}  // namespace qinglan
