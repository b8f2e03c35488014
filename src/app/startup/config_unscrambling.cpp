/*
 * Checks and recovers a scrambled value. Its last 9 characters must equal the check made from the
 * key text's MD5, and the hex before them is decoded and XORed back. ScrambleConfigValue builds
 * the same layout from a plain value.
 */
#include "app/startup/config_unscrambling.h"

#include "base/ascii_case.h"
#include "base/gbk.h"
#include "base/hex_text.h"
#include "base/text_ops.h"
#include "platform/runtime/ui_thread.h"
#include "support/crypto/hash_text.h"

namespace qinglan {

const Text& ConfigKeyText() { return Gbk(kConfigKeyTextUtf8); }

Text ConfigCheckText(const Text& keyText) {
    // The MD5 is taken over the key text's bytes, and 9 characters from position 3 are cut out and
    // upper-cased.
    return UpperAscii(MidBytes(Md5HexText(TextToBytes(TextView(keyText))), 3, 9));
}

Text UnscrambleConfigValue(const Text& stored, const Text& keyText) {
    const std::string_view value = TextView(stored);
    const Text check = RightBytes(value, 9);
    const Text expected = ConfigCheckText(keyText);
    // An empty check never matches, even against a value that is too short to carry one.
    if (expected.empty() || check != expected) return {};
    ByteArray bytes =
        HexTextToBytes(LeftBytes(value, static_cast<long long>(value.size()) - 9), platform::ProcessPendingMessages);
    for (auto& b : bytes) b ^= kUnscramblingMask;
    return BytesToText(bytes);
}

Text ScrambleConfigValue(const Text& plain, const Text& keyText) {
    ByteArray bytes = TextToBytes(TextView(plain));
    for (auto& b : bytes) b ^= kUnscramblingMask;
    // XOR with the same mask undoes itself, so UnscrambleConfigValue recovers these bytes.
    return BytesToHexText(bytes) + ConfigCheckText(keyText);
}

}  // namespace qinglan
