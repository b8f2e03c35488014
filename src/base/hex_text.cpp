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
    for (size_t p = 0; p < body.size(); p += 2) {
        bytes.push_back(static_cast<std::uint8_t>(HexTextToInt64(Text(body.substr(p, 2))) & 0xFF));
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
    const std::string_view body = TextView(text);
    std::uint64_t value = 0;
    int shift = 0;
    for (size_t i = body.size(); i-- > 0 && shift < 64;) {
        const int digit = HexDigit(body[i]);
        if (digit < 0) continue;
        value |= static_cast<std::uint64_t>(digit) << shift;
        shift += 4;
    }
    return value;
}

}  // namespace qinglan
