// Moving texts between the program's code page (GBK) and UTF-16 / UTF-8.
// UTF-16 bytes are units low byte first; a routine that says "with terminator"
// ends them with one zero unit. Every routine gives empty output for empty input
// and never reports an error.
#pragma once

#include "base/text.h"
#include "platform/codepage.h"

namespace qinglan {

// UTF-16 bytes with terminator; empty when the input is empty or starts with a zero byte.
ByteArray MultiByteToUtf16Bytes(const ByteArray& bytes, unsigned codePage);
// The converted bytes without terminator.
ByteArray Utf16BytesToMultiByte(const ByteArray& utf16, unsigned codePage);
Text Utf16BytesToText(const ByteArray& utf16, unsigned codePage = platform::kCodePageAnsi);
Text Utf16BytesToGbkText(const ByteArray& utf16);
// A reply body in UTF-8 as a GBK text (cut at the first zero byte).
Text Utf8BytesToGbkText(const ByteArray& utf8);
// UTF-16 bytes with terminator of a text in `codePage`.
ByteArray TextToUtf16(const Text& text, unsigned codePage = platform::kCodePageUtf8);
Text Utf16ToText(const ByteArray& utf16, unsigned codePage = platform::kCodePageAnsi);
Text GbkTextToUtf8Text(const Text& text);
// With `cut`, the units before the first zero unit and no terminator.
ByteArray GbkTextToUtf16(const Text& text, bool cut = false);
ByteArray GbkTextToUtf8Bytes(const Text& text);
// The units before the first zero unit, plus a terminator when asked.
ByteArray TrimUtf16AtNull(const ByteArray& utf16, bool addTerminator = false);

// The address of a byte array's first byte, none for an empty array.
inline const std::uint8_t* BytesData(const ByteArray& bytes) { return bytes.empty() ? nullptr : bytes.data(); }
// The 32-bit value at an address (UTF-16 units are read one at a time through it).
std::int32_t ReadIntAt(const void* address);

}  // namespace qinglan
