/*
 * Percent-encodes form values byte by byte. UrlEncode chooses between the text's own GBK bytes and
 * the UTF-8 bytes of the same characters. PercentEncode then writes each byte as itself, as "+",
 * or as a %XX escape.
 */
#include "support/text/url_encoding.h"

#include <cstdio>

#include "support/text/code_pages.h"

namespace qinglan {
namespace {

bool StaysAsItIs(std::uint8_t byte, bool keepMarks) {
    if (keepMarks && byte >= 0x27 && byte <= 0x2A) return true;  // ' ( ) *
    return byte == '-' || byte == '.' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

}  // namespace

Text UrlEncode(const Text& text, bool keepMarks, bool asUtf8) {
    return PercentEncode(asUtf8 ? GbkTextToUtf8Bytes(text) : TextToBytes(TextView(text)), keepMarks);
}

Text PercentEncode(const ByteArray& bytes, bool keepMarks) {
    // One buffer sized for the worst case: three bytes out for every byte in.
    Text encoded;
    encoded.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        // A zero byte is dropped, not written as %00.
        if (byte == 0) continue;
        if (StaysAsItIs(byte, keepMarks)) {
            encoded.push_back(static_cast<char>(byte));
        } else if (byte == ' ') {
            encoded.push_back('+');
        } else {
            char escaped[4];
            // The buffer holds the three characters and the terminator. For example, byte 0xB0
            // gives "%B0" and "_" gives "%5F".
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            encoded.append(escaped, 3);
        }
    }
    return encoded;
}

}  // namespace qinglan
