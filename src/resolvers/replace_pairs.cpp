/*
 * Applies replacement pairs in turn, each pass through ReplaceFrom building a new text. The bytes
 * before the start position are copied unchanged. The text between matches is copied, with each
 * match replaced by the second text, and the rest after the last match is appended.
 */
#include "resolvers/replace_pairs.h"

#include "base/text_ops.h"

namespace qinglan {
namespace {

Text ReplaceFrom(std::string_view text, std::string_view from, std::string_view to, std::optional<long long> count,
                 long long start, bool ignoreCase) {
    if (from.empty()) return Text(text);
    // Positions are 1-based, and any start below 1 means the first byte.
    long long at = start < 1 ? 1 : start;
    Text result = LeftBytes(text, at - 1);
    TextSearch search(text, ignoreCase);  // one walk over the text for all the finds
    for (long long done = 0; !count || done < *count; ++done) {
        const long long hit = search.Find(from, at);
        if (hit < 0) break;
        result.append(text.substr(static_cast<size_t>(at - 1), static_cast<size_t>(hit - at)));
        result.append(to);
        // The search resumes after the match, so replaced bytes are not searched again. For
        // example, "aa" in "aaaa" matches twice, at 1 and 3.
        at = hit + static_cast<long long>(from.size());
    }
    // Skipped when the last match reached the end of the text.
    if (static_cast<size_t>(at - 1) < text.size()) result.append(text.substr(static_cast<size_t>(at - 1)));
    return result;
}

}  // namespace

Text ReplacePairs(const Text& text, std::optional<long long> count, long long start, bool caseSensitive,
                  const std::vector<std::pair<Text, Text>>& pairs) {
    Text result(TextView(text));
    for (const auto& [from, to] : pairs)
        result = ReplaceFrom(result, TextView(from), TextView(to), count, start, !caseSensitive);
    return result;
}

}  // namespace qinglan
