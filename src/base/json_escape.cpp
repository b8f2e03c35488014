/*
 * Escapes a text for use inside a JSON string literal, one character at a time: double-byte
 * characters are copied whole, and single bytes are escaped where needed.
 */
#include "base/json_escape.h"

#include <cstdio>

namespace qinglan {

Text JsonStringContent(std::string_view text, JsonStringStyle style) {
    Text out;
    out.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
        const size_t length = CharLengthAt(text, at);
        // Copied whole, so none of a double-byte character's bytes is ever taken for a quote or
        // backslash.
        if (length > 1) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // An apostrophe is escaped as \' only when the style asks for it.
                if (byte == '\'' && style.escapeApostrophes) {
                    out += "\\'";
                } else if (byte < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out += static_cast<char>(byte);
                }
        }
        ++at;
    }
    return out;
}

}  // namespace qinglan
