// The CRC-32 (as in zip and PNG) of a text's bytes, written as a decimal text.
#pragma once

#include <array>
#include <cstdint>

#include "base/text.h"

namespace qinglan {

using Crc32Table = std::array<std::uint32_t, 256>;

// The unsigned decimal text of the CRC-32 of every byte of the text: "0" for
// the empty text, never a sign or a leading zero.
Text Crc32Text(const Text& text);

// The table of the reflected polynomial 0xEDB88320.
Crc32Table BuildCrc32Table();

// `value` shifted right by `count` modulo 32, zeros shifted in.
std::uint32_t ShiftRightLogical(std::uint32_t value, int count);

// The byte at a 1-based position, 0 to 255; 0 outside the text.
int TextByteAt(const Text& text, long long position);

}  // namespace qinglan
