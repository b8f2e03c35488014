// Hexadecimal text to bytes and numbers, and back.
#pragma once

#include <cstdint>
#include <functional>

#include "base/text.h"

namespace qinglan {

// One byte per two characters (a double-byte character counts as one and is
// no digit); a last single character is one digit.
// `afterEachPair`, when given, runs after every byte (the start-up reader lets
// the pending window messages of its thread run there).
ByteArray HexTextToBytes(const Text& text, const std::function<void()>& afterEachPair = nullptr);

// Every byte as two upper-case hex digits, high half first.
Text BytesToHexText(const ByteArray& bytes);

// The hex digits of the text (other characters skipped, double-byte ones
// whole), at most the 16 nearest the end.
std::uint64_t HexTextToInt64(const Text& text);

}  // namespace qinglan
