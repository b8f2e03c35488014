// The text operations every cutting routine stands on. Positions count bytes
// from 1; a search tries candidates only at character starts, so it never
// matches inside a GBK double-byte character; "ignore case" folds ASCII only.
//
// Character starts can only be told by walking a GBK text from its first byte
// (a trail byte may have any value of a lead byte). A search keeps the
// character start it has reached, so that a run of searches from left to right
// over one text walks it once: use TextSearch for such a run.
#pragma once

#include <optional>
#include <string_view>

#include "base/text.h"

namespace qinglan {

// Finds occurrences in one text, from left to right. Each Find starts its walk
// at the character start the previous one reached, so a run of finds whose
// starts do not go back costs one pass over the text, however many finds it
// takes. A start behind that point walks again from the first byte.
class TextSearch {
public:
    explicit TextSearch(std::string_view text, bool ignoreCase = false) : text_(text), ignoreCase_(ignoreCase) {}

    // As FindText below.
    long long Find(std::string_view pattern, long long start = 1);

    std::string_view text() const { return text_; }

private:
    size_t CharStartAtOrAfter(size_t offset);
    size_t NextCandidate(std::string_view pattern, size_t from) const;

    std::string_view text_;
    bool ignoreCase_;
    size_t reached_ = 0;  // a character start (or the text's end)
};

// Position of the first occurrence at or after `start`, or -1. A start below 1
// means 1, a start beyond the text finds nothing. An empty pattern gives 1
// whenever the searched range is not empty.
long long FindText(std::string_view text, std::string_view pattern, long long start = 1, bool ignoreCase = false);

// Position of the last occurrence lying wholly in the bytes before `start`,
// or -1. Left out, the whole text is searched; a start of 1 or below leaves no
// bytes to search, so it finds nothing.
long long FindTextFromEnd(std::string_view text, std::string_view pattern,
                          std::optional<long long> start = std::nullopt, bool ignoreCase = false);

Text LeftBytes(std::string_view text, long long n);
Text RightBytes(std::string_view text, long long n);
Text MidBytes(std::string_view text, long long start, long long n);

// Every occurrence of `from` (at character starts, bytes compared exactly),
// searched from the start, replaced by `to`.
Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace qinglan
