/*
 * Maps a code page to a base/gbk.h charset, converts the whole source with ToUtf16 or FromUtf16,
 * and then either reports the result's size or copies it out. The conversion runs in full even for
 * a size query, so a query followed by the real call converts twice. The flags and the default
 * character are not read.
 */
#include "platform/codepage.h"

#include <cstring>
#include <optional>
#include <string>

#include "base/gbk.h"

namespace qinglan::platform {
namespace {

std::optional<Charset> CharsetOf(unsigned codePage) {
    switch (codePage) {
        case kCodePageAnsi:
        case kCodePageGbk:
            return Charset::Gbk;
        case kCodePageUtf8:
            return Charset::Utf8;
        default:
            return std::nullopt;
    }
}

}  // namespace

int MultiByteToWideChar(unsigned codePage, unsigned /*flags*/, const char* source, int sourceLength,
                        char16_t* destination, int destinationUnits) {
    const std::optional<Charset> charset = CharsetOf(codePage);
    if (!charset || !source || sourceLength == 0 || sourceLength < -1) return 0;
    // With -1 the terminator is part of the range, so "ab" converts as three bytes and needs three
    // units.
    const size_t bytes = sourceLength == -1 ? std::strlen(source) + 1 : static_cast<size_t>(sourceLength);
    const std::u16string units = ToUtf16(std::string_view(source, bytes), *charset);
    const int needed = static_cast<int>(units.size());
    if (!destination || destinationUnits == 0) return needed;
    // The copy is all or nothing: nothing is written when the destination is too short.
    if (needed > destinationUnits) return 0;
    std::memcpy(destination, units.data(), units.size() * sizeof(char16_t));
    return needed;
}

int WideCharToMultiByte(unsigned codePage, unsigned /*flags*/, const char16_t* source, int sourceLength,
                        char* destination, int destinationBytes, const char* /*defaultChar*/, bool* usedDefaultChar) {
    const std::optional<Charset> charset = CharsetOf(codePage);
    if (!charset || !source || sourceLength == 0 || sourceLength < -1) return 0;
    size_t units = 0;
    if (sourceLength == -1) {
        while (source[units] != 0) ++units;
        // One unit more than the count before the zero, so the terminator is converted and counted
        // too.
        ++units;
    } else {
        units = static_cast<size_t>(sourceLength);
    }
    const std::string bytes = FromUtf16(std::u16string_view(source, units), *charset);
    // Set to false whenever the conversion runs, also when the buffer then turns out too small.
    if (usedDefaultChar) *usedDefaultChar = false;
    const int needed = static_cast<int>(bytes.size());
    if (!destination || destinationBytes == 0) return needed;
    if (needed > destinationBytes) return 0;
    std::memcpy(destination, bytes.data(), bytes.size());
    return needed;
}

}  // namespace qinglan::platform
