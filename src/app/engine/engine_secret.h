// The secret that guards the engine's JSON-RPC interface. It is made afresh at
// every start from the system's random source and kept in memory only; a user
// who wants a fixed one sets it in the settings.
#pragma once

#include "base/text.h"

namespace qinglan {

// The bits of a secret made by the program.
inline constexpr int kEngineSecretBits = 128;

// 引擎密钥 in section 配置 of the settings file (downloadconfig.ini in the
// working folder); the empty text when the file, the key or its value is
// missing.
Text EngineSecretSetting();

// A new secret of kEngineSecretBits random bits as hexadecimal digits; the
// empty text when the system's random source gives nothing.
Text NewEngineSecret();

// The setting when the user has set one, else a new secret.
Text EngineSecret();

}  // namespace qinglan
