// The two value types that every module passes around.
//
// A Text is a byte string in the program's code page (GBK, 936). It behaves as
// a C string: its value ends at the first zero byte, positions count bytes from
// 1, and the empty text and a missing text are the same thing.
//
// A ByteArray is a counted run of bytes that may hold zero bytes: HTTP bodies,
// pictures, archives, UTF-16 units.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace qinglan {

using Text = std::string;
using ByteArray = std::vector<std::uint8_t>;

// The bytes of a text, without a terminator.
inline ByteArray TextToBytes(std::string_view text) { return ByteArray(text.begin(), text.end()); }

// Bytes taken as a text: everything up to the first zero byte.
inline Text BytesToText(const ByteArray& bytes) {
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    const void* zero = bytes.empty() ? nullptr : std::memchr(begin, 0, bytes.size());
    const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - begin) : bytes.size();
    return Text(begin, length);
}

// A text cut at its first zero byte, as every routine that takes a text sees it.
inline std::string_view TextView(const Text& text) { return std::string_view(text.c_str()); }

// The length of the GBK character that begins with `lead`: 1 or 2 bytes.
inline int GbkCharLength(unsigned char lead) { return lead >= 0x80 ? 2 : 1; }

// The length of the character that begins at `at`; a lead byte with no byte
// behind it counts as one.
inline size_t CharLengthAt(std::string_view text, size_t at) {
    const size_t length = static_cast<size_t>(GbkCharLength(static_cast<unsigned char>(text[at])));
    return at + length <= text.size() ? length : 1;
}

}  // namespace qinglan
