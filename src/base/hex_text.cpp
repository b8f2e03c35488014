#include "base/hex_text.h"

namespace qinglan {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

ByteArray HexTextToBytes(const Text& text, const std::function<void()>& afterEachPair) {
    const std::string_view body = TextView(text);
    ByteArray bytes;
    bytes.reserve(body.size() / 2 + 1);
    // Two characters at a time: a double-byte character is one of the two.
    for (size_t at = 0; at < body.size();) {
        size_t end = at + CharLengthAt(body, at);
        if (end < body.size()) end += CharLengthAt(body, end);
        bytes.push_back(static_cast<std::uint8_t>(HexTextToInt64(Text(body.substr(at, end - at))) & 0xFF));
        at = end;
        if (afterEachPair) afterEachPair();
    }
    return bytes;
}

Text BytesToHexText(const ByteArray& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    Text text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

std::uint64_t HexTextToInt64(const Text& text) {
    // The digits are single-byte characters: the bytes of a double-byte
    // character are never taken for digits, whatever their values.
    const std::string_view body = TextView(text);
    std::uint64_t value = 0;
    for (size_t at = 0; at < body.size();) {
        const size_t length = CharLengthAt(body, at);
        const int digit = length == 1 ? HexDigit(body[at]) : -1;
        if (digit >= 0) value = value << 4 | static_cast<std::uint64_t>(digit);  // the 16 nearest the end stay
        at += length;
    }
    return value;
}

}  // namespace qinglan
