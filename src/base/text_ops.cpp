/*
 * Every search goes through TextSearch, which pairs a byte-level candidate search with a walk over
 * character starts; a candidate counts only when the walk lands exactly on it. FindText uses one
 * fresh search, FindTextFromEnd repeats forward finds on the cut text and keeps the last hit, and
 * ReplaceAll copies the gaps between hits. The Left, Right and Mid routines count bytes only and
 * may cut a double-byte character in half.
 */
#include "base/text_ops.h"

#include <algorithm>

#include "base/ascii_case.h"

namespace qinglan {
namespace {

bool MatchesAt(std::string_view text, size_t at, std::string_view pattern, bool ignoreCase) {
    if (at + pattern.size() > text.size()) return false;
    if (!ignoreCase) return text.compare(at, pattern.size(), pattern) == 0;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (LowerAsciiChar(text[at + i]) != LowerAsciiChar(pattern[i])) return false;
    return true;
}

size_t CharLength(std::string_view text, size_t at) {
    return static_cast<size_t>(GbkCharLength(static_cast<unsigned char>(text[at])));
}

}  // namespace

// Walks forward from the last reached start, so an offset inside a double-byte character gives the
// start after it: for bytes 0xB0 0x41 0x41 and offset 1, the walk goes from 0 to 2 and returns 2.
size_t TextSearch::CharStartAtOrAfter(size_t offset) {
    if (offset < reached_) reached_ = 0;  // gone back: walk again from the first byte
    while (reached_ < offset) reached_ += CharLength(text_, reached_);
    return reached_;
}

// The first offset at or after `from` where the pattern's bytes match, or npos.
// Case-sensitive searches jump there with the library's byte search;
// case-insensitive ones look for the pattern's first byte in either case.
size_t TextSearch::NextCandidate(std::string_view pattern, size_t from) const {
    if (!ignoreCase_) return text_.find(pattern, from);
    // Checking the first byte in either case lets most offsets be skipped before the full folded
    // comparison.
    const char lower = LowerAsciiChar(pattern[0]);
    const char upper = UpperAsciiChar(pattern[0]);
    for (size_t at = from; at + pattern.size() <= text_.size(); ++at) {
        if (text_[at] != lower && text_[at] != upper) continue;
        if (MatchesAt(text_, at, pattern, true)) return at;
    }
    return std::string_view::npos;
}

long long TextSearch::Find(std::string_view pattern, long long start) {
    if (start < 1) start = 1;
    if (static_cast<unsigned long long>(start) > text_.size()) return -1;
    if (pattern.empty()) return 1;
    // Positions are 1-based outside and 0-based here: start 1 is offset 0.
    size_t at = CharStartAtOrAfter(static_cast<size_t>(start - 1));
    while (at + pattern.size() <= text_.size()) {
        const size_t candidate = NextCandidate(pattern, at);
        if (candidate == std::string_view::npos) return -1;
        // A candidate that the character walk steps over begins inside a
        // double-byte character: search on from the character start behind it.
        at = CharStartAtOrAfter(candidate);
        // For bytes 0xB0 0x41 0x41 and pattern "A", the first candidate is offset 1, inside the
        // double-byte character; the walk reaches 2, the next candidate is 2, and Find returns 3.
        if (at == candidate) return static_cast<long long>(candidate) + 1;
    }
    return -1;
}

long long FindText(std::string_view text, std::string_view pattern, long long start, bool ignoreCase) {
    return TextSearch(text, ignoreCase).Find(pattern, start);
}

long long FindTextFromEnd(std::string_view text, std::string_view pattern, std::optional<long long> start,
                          bool ignoreCase) {
    // The searched range is the bytes before `start`: bytes 1 .. start-1.
    const long long whole = static_cast<long long>(text.size());
    // No start means the whole text; otherwise the range is clamped to the text, so start 4 on
    // "abab" leaves "aba".
    const long long limit = !start ? whole : *start <= 1 ? 0 : std::min(*start - 1, whole);
    if (limit <= 0) return -1;
    if (pattern.empty()) return 1;
    const long long lastBegin = limit - static_cast<long long>(pattern.size());
    long long found = -1;
    // Searching a view cut at the limit keeps any hit from running past it.
    TextSearch search(text.substr(0, static_cast<size_t>(limit)), ignoreCase);
    for (long long at = 1; at - 1 <= lastBegin;) {
        const long long hit = search.Find(pattern, at);
        if (hit == -1) break;
        found = hit;
        // Stepping one past each hit keeps overlapping occurrences: "aaa" with "aa" hits 1 and
        // then 2, and 2 is returned.
        at = hit + 1;
    }
    return found;
}

Text LeftBytes(std::string_view text, long long n) {
    if (n < 1) return {};
    // The count is clamped to the length, so LeftBytes("ab", 5) gives "ab".
    return Text(text.substr(0, static_cast<size_t>(std::min<long long>(n, static_cast<long long>(text.size())))));
}

Text RightBytes(std::string_view text, long long n) {
    if (n < 1) return {};
    const size_t count = static_cast<size_t>(std::min<long long>(n, static_cast<long long>(text.size())));
    return Text(text.substr(text.size() - count));
}

Text MidBytes(std::string_view text, long long start, long long n) {
    // substr clamps the count to the bytes that are left, so MidBytes("abc", 2, 9) gives "bc".
    if (n < 1 || start < 1 || static_cast<unsigned long long>(start) > text.size()) return {};
    return Text(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (text.empty() || from.empty()) return Text(text);
    Text result;
    result.reserve(text.size());
    TextSearch search(text);
    long long at = 1;
    // The search runs over the original text, so a `to` that contains `from` is never replaced
    // again: "aa" with "a" to "ab" gives "abab".
    for (long long hit; (hit = search.Find(from, at)) != -1; at = hit + static_cast<long long>(from.size())) {
        result.append(text.substr(static_cast<size_t>(at - 1), static_cast<size_t>(hit - at)));
        result.append(to);
    }
    if (static_cast<size_t>(at - 1) < text.size()) result.append(text.substr(static_cast<size_t>(at - 1)));
    return result;
}

}  // namespace qinglan
