/*
 * Escapes values as JSON string content and fills request templates in one left-to-right scan. At
 * each position the first listed word that matches is replaced, and the scan jumps past it.
 */
#include "app/engine/rpc_body_text.h"

#include <string_view>

#include "base/json_escape.h"

namespace qinglan {
Text JsonStringText(const Text& text) { return JsonStringContent(TextView(text)); }

Text FillPlaceholders(const Text& templateText, const std::vector<std::pair<Text, Text>>& values) {
    const std::string_view text = TextView(templateText);
    Text out;
    out.reserve(text.size() + 64);
    for (size_t at = 0; at < text.size();) {
        const std::pair<Text, Text>* match = nullptr;
        for (const auto& entry : values) {
            const std::string_view word = TextView(entry.first);
            // Empty words are skipped: one would match at every position without moving the scan
            // forward, so the loop would never end.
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
        // When no word matches, one whole character is copied, so a later match can never start on
        // the trail byte of a double-byte character.
        const size_t length = CharLengthAt(text, at);
        out.append(text.substr(at, length));
        at += length;
    }
    return out;
}

}  // namespace qinglan
