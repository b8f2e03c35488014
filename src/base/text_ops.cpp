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

// Walks the character starts of a text in order, so that a candidate found by a
// fast byte search can be checked for lying on a character start.
class CharStarts {
public:
    explicit CharStarts(std::string_view text) : text_(text) {}
    // True when `offset` is a character start; offsets must not decrease.
    bool IsStart(size_t offset) {
        while (next_ < offset) next_ += GbkCharLength(static_cast<unsigned char>(text_[next_]));
        return next_ == offset;
    }
    // The first character start at or after `offset`.
    size_t StartAtOrAfter(size_t offset) {
        IsStart(offset);
        return next_;
    }

private:
    std::string_view text_;
    size_t next_ = 0;
};

}  // namespace

long long FindText(std::string_view text, std::string_view pattern, long long start, bool ignoreCase) {
    if (start < 1) start = 1;
    if (static_cast<unsigned long long>(start) > text.size()) return -1;
    if (pattern.empty()) return 1;
    CharStarts starts(text);
    size_t at = starts.StartAtOrAfter(static_cast<size_t>(start - 1));
    while (at + pattern.size() <= text.size()) {
        size_t candidate;
        if (ignoreCase) {
            candidate = at;
            if (!MatchesAt(text, candidate, pattern, true)) {
                at = candidate + GbkCharLength(static_cast<unsigned char>(text[candidate]));
                continue;
            }
        } else {
            candidate = text.find(pattern, at);
            if (candidate == std::string_view::npos) return -1;
        }
        if (starts.IsStart(candidate)) return static_cast<long long>(candidate) + 1;
        at = starts.StartAtOrAfter(candidate + 1);
    }
    return -1;
}

long long FindTextFromEnd(std::string_view text, std::string_view pattern, long long start, bool ignoreCase) {
    // The searched range is bytes 1 .. start-1.
    const long long whole = static_cast<long long>(text.size());
    const long long limit = (start <= 0 || start > whole + 1) ? whole : start - 1;
    if (limit <= 0) return -1;
    if (pattern.empty()) return 1;
    const long long lastBegin = limit - static_cast<long long>(pattern.size());
    if (lastBegin < 0) return -1;
    long long found = -1;
    CharStarts starts(text);
    size_t at = 0;
    while (static_cast<long long>(at) <= lastBegin) {
        size_t candidate = at;
        if (ignoreCase) {
            if (!MatchesAt(text, at, pattern, true)) {
                at += GbkCharLength(static_cast<unsigned char>(text[at]));
                continue;
            }
        } else {
            candidate = text.find(pattern, at);
            if (candidate == std::string_view::npos || static_cast<long long>(candidate) > lastBegin) break;
        }
        if (starts.IsStart(candidate)) {
            found = static_cast<long long>(candidate) + 1;
            at = candidate + GbkCharLength(static_cast<unsigned char>(text[candidate]));
        } else {
            at = starts.StartAtOrAfter(candidate + 1);
        }
    }
    return found;
}

Text LeftBytes(std::string_view text, long long n) {
    if (n < 1) return {};
    return Text(text.substr(0, static_cast<size_t>(std::min<long long>(n, text.size()))));
}

Text RightBytes(std::string_view text, long long n) {
    if (n < 1) return {};
    const size_t count = static_cast<size_t>(std::min<long long>(n, text.size()));
    return Text(text.substr(text.size() - count));
}

Text MidBytes(std::string_view text, long long start, long long n) {
    if (n < 1 || start < 1 || static_cast<unsigned long long>(start) > text.size()) return {};
    return Text(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n)));
}

Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    if (text.empty() || from.empty()) return Text(text);
    Text result;
    size_t at = 0;
    for (size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size()) {
        result.append(text.substr(at, hit - at));
        result.append(to);
    }
    result.append(text.substr(at));
    return result;
}

}  // namespace qinglan
