// Hexadecimal text to bytes and numbers.
#pragma once

#include <cstdint>

#include "support/text/text_types.h"

namespace qinglan {

// One byte per two characters; a last single character is one digit.
ByteArray HexTextToBytes(const Text& text);

// Every byte as two upper-case hex digits, high half first.
Text BytesToHexText(const ByteArray& bytes);

// The hex digits of the text (others skipped), at most the 16 nearest the end.
std::uint64_t HexTextToInt64(const Text& text);

}  // namespace qinglan
