// The cloud-document id is carried scrambled in the configuration text: the
// hex text of the id XORed with a one-byte mask, followed by 9 check
// characters taken from the MD5 of a key text.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace qinglan {

// The key text whose digest makes the check (UTF-8 source; used as GBK).
inline constexpr const char* kConfigKeyTextUtf8 = "QingLan青岚下载";
// XORed with every decoded byte.
inline constexpr std::uint8_t kUnscramblingMask = 0x5A;

const Text& ConfigKeyText();

// The 9 check characters for a key text: characters 3 to 11 of its MD5 hex, upper case.
Text ConfigCheckText(const Text& keyText);

// The plain value, or the empty text when the check fails.
Text UnscrambleConfigValue(const Text& stored, const Text& keyText);

// The writer's side: the stored value for a plain id.
Text ScrambleConfigValue(const Text& plain, const Text& keyText);

}  // namespace qinglan
