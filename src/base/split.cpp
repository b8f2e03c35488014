/*
 * Split walks one TextSearch forward and takes the bytes between the end of each separator and the
 * next hit; JoinWith appends the items with the separator between them.
 */
#include "base/split.h"

#include "base/text_ops.h"

namespace qinglan {

std::vector<Text> Split(std::string_view text, std::string_view separator, bool ignoreCase) {
    std::vector<Text> pieces;
    if (text.empty()) return pieces;
    if (separator.empty()) return {Text(text)};
    TextSearch search(text, ignoreCase);
    long long at = 1;
    // "a,,b" with "," hits at 2 and then 3, giving "a" and "", and "b" is taken after the loop;
    // starts only move right, so the text is walked once.
    for (long long hit; (hit = search.Find(separator, at)) != -1;) {
        pieces.emplace_back(text.substr(static_cast<size_t>(at - 1), static_cast<size_t>(hit - at)));
        at = hit + static_cast<long long>(separator.size());
    }
    if (static_cast<size_t>(at - 1) < text.size()) pieces.emplace_back(text.substr(static_cast<size_t>(at - 1)));
    return pieces;
}

Text JoinWith(const std::vector<Text>& items, std::string_view separator) {
    Text joined;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined.append(separator);
        joined.append(items[i]);
    }
    return joined;
}

}  // namespace qinglan
