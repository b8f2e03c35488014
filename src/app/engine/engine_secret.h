// The secret that guards the engine's JSON-RPC interface. It is a setting of
// the user's own, so no two machines need share one key.
#pragma once

#include "base/text.h"

namespace qinglan {

// Used when the settings hold no secret.
inline constexpr const char* kDefaultEngineSecret = "738";

// 引擎密钥 in section 配置 of the settings file (downloadconfig.ini in the
// working folder), or kDefaultEngineSecret when the file, the key or its value
// is missing.
Text EngineSecretSetting();

}  // namespace qinglan
