// Hashes written as hexadecimal text, through the cryptographic service.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace qinglan {

// The hash of `bytes` as upper-case hex (high half of each byte first), or the
// empty text when any step fails.
Text HashToHexText(const ByteArray& bytes, std::uint32_t algorithm, std::uint32_t hashSize);

// The MD5 digest as 32 lower-case hex characters, or the empty text.
Text Md5HexText(const ByteArray& bytes);

}  // namespace qinglan
