/*
 * Converts between code pages through MultiByteToWideChar and WideCharToMultiByte, each called
 * twice: once with length -1 to learn the size including the terminator, then to fill a buffer of
 * that size. UTF-16 travels as a byte array of raw units; TerminatedUnits turns such an array back
 * into zero-ended units, and UnitsToBytes copies units out. The GBK and UTF-8 routines chain these
 * through UTF-16.
 */
#include "support/text/code_pages.h"

#include <cstring>

namespace qinglan {
namespace {

using platform::MultiByteToWideChar;
using platform::WideCharToMultiByte;

// The UTF-16 units of `bytes` with a zero unit appended, ready for a call that
// reads up to the terminator.
std::u16string TerminatedUnits(const ByteArray& bytes) {
    // Half the byte count plus one unit for the terminator: 4 bytes give 3 units, the last zero.
    // An odd last byte becomes the low byte of a unit of its own.
    std::u16string units(bytes.size() / 2 + 1, u'\0');
    // An empty array has no bytes to copy, and no address to copy them from.
    if (bytes.size() >= 2) std::memcpy(units.data(), bytes.data(), bytes.size() / 2 * 2);
    if (bytes.size() % 2) units[bytes.size() / 2] = static_cast<char16_t>(bytes.back());
    return units;
}

ByteArray UnitsToBytes(const char16_t* units, size_t count) {
    ByteArray bytes(count * 2);
    // Copies the units' bytes in memory order, terminator included when the count covers it.
    if (count > 0) std::memcpy(bytes.data(), units, count * 2);
    return bytes;
}

}  // namespace

std::int32_t ReadIntAt(const void* address) {
    std::int32_t value;
    // memcpy reads the four bytes whatever the alignment of the address.
    std::memcpy(&value, address, sizeof value);
    return value;
}

ByteArray MultiByteToUtf16Bytes(const ByteArray& bytes, unsigned codePage) {
    const Text string = BytesToText(bytes);
    if (string.empty()) return {};
    // With length -1 the count includes the zero terminator, so the result ends in a zero unit.
    const int n = MultiByteToWideChar(codePage, 0, string.c_str(), -1, nullptr, 0);
    if (n <= 0) return {};
    std::u16string buffer(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, string.c_str(), -1, buffer.data(), n);
    return UnitsToBytes(buffer.data(), buffer.size());
}

ByteArray Utf16BytesToMultiByte(const ByteArray& utf16, unsigned codePage) {
    const std::u16string units = TerminatedUnits(utf16);
    // An empty input or a leading zero unit converts to nothing.
    if (units[0] == 0) return {};
    const int n = WideCharToMultiByte(codePage, 0, units.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string buffer(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, units.c_str(), -1, buffer.data(), n, nullptr, nullptr);
    return TextToBytes(buffer.c_str());
}

Text Utf16BytesToText(const ByteArray& utf16, unsigned codePage) {
    return BytesToText(Utf16BytesToMultiByte(utf16, codePage));
}

Text Utf16BytesToGbkText(const ByteArray& utf16) { return Utf16BytesToText(utf16, platform::kCodePageGbk); }

Text Utf8BytesToGbkText(const ByteArray& utf8) {
    return Utf16BytesToGbkText(MultiByteToUtf16Bytes(utf8, platform::kCodePageUtf8));
}

ByteArray TextToUtf16(const Text& text, unsigned codePage) {
    if (TextView(text).empty()) return {};
    // The size is taken in the ANSI code page, whatever the conversion's own.
    const int n = MultiByteToWideChar(platform::kCodePageAnsi, 0, text.c_str(), -1, nullptr, 0);
    std::u16string buffer(static_cast<size_t>(n), u'\0');
    MultiByteToWideChar(codePage, 0, text.c_str(), -1, buffer.data(), n);
    return UnitsToBytes(buffer.data(), buffer.size());
}

Text Utf16ToText(const ByteArray& utf16, unsigned codePage) {
    const std::u16string units = TerminatedUnits(utf16);
    if (units[0] == 0) return {};
    // The buffer is twice the size the text takes in the ANSI code page.
    const int n = WideCharToMultiByte(platform::kCodePageAnsi, 0, units.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string buffer(static_cast<size_t>(2 * n), '\0');
    WideCharToMultiByte(codePage, 0, units.c_str(), -1, buffer.data(), 2 * n, nullptr, nullptr);
    return Text(buffer.c_str());
}

Text GbkTextToUtf8Text(const Text& text) {
    return Utf16ToText(TextToUtf16(text, platform::kCodePageGbk), platform::kCodePageUtf8);
}

ByteArray GbkTextToUtf16(const Text& text, bool cut) {
    const ByteArray units = MultiByteToUtf16Bytes(TextToBytes(TextView(text)), platform::kCodePageGbk);
    // cut drops the terminator and anything after a zero unit inside the text.
    return cut ? TrimUtf16AtNull(units, false) : units;
}

ByteArray GbkTextToUtf8Bytes(const Text& text) {
    return Utf16BytesToMultiByte(GbkTextToUtf16(text), platform::kCodePageUtf8);
}

ByteArray TrimUtf16AtNull(const ByteArray& utf16, bool addTerminator) {
    if (utf16.size() < 2 || (utf16[0] == 0 && utf16[1] == 0)) return {};
    size_t end = 0;
    while (end + 1 < utf16.size() && (utf16[end] != 0 || utf16[end + 1] != 0)) end += 2;
    ByteArray result(utf16.begin(), utf16.begin() + static_cast<std::ptrdiff_t>(end));
    if (addTerminator) result.insert(result.end(), {0, 0});
    return result;
}

}  // namespace qinglan
