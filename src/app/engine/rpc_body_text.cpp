#include "app/engine/rpc_body_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/text_ops.h"

namespace qinglan {
namespace {

Text EscapeJson(std::string_view text, bool backslashAsSlash) {
    Text out;
    out.reserve(text.size() + 8);
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const size_t length = std::min<size_t>(static_cast<size_t>(GbkCharLength(byte)), text.size() - at);
        if (length > 1) {
            out.append(text.substr(at, length));
            at += length;
            continue;
        }
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += backslashAsSlash ? "\\/" : "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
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

}  // namespace

Text JsonStringText(const Text& text) { return EscapeJson(TextView(text), false); }

Text JsonFolderText(const Text& folder) { return EscapeJson(TextView(folder), true); }

Text FillPlaceholders(const Text& templateText, const std::vector<std::pair<Text, Text>>& values) {
    const std::string_view text = TextView(templateText);
    Text out;
    out.reserve(text.size() + 64);
    for (size_t at = 0; at < text.size();) {
        const std::pair<Text, Text>* match = nullptr;
        for (const auto& entry : values) {
            const std::string_view word = TextView(entry.first);
            if (!word.empty() && text.substr(at, word.size()) == word) {
                match = &entry;
                break;
            }
        }
        if (match) {
            out.append(TextView(match->second));
            at += TextView(match->first).size();
            continue;
        }
        const size_t length =
            std::min<size_t>(static_cast<size_t>(GbkCharLength(static_cast<unsigned char>(text[at]))),
                             text.size() - at);
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace qinglan
