#include "support/text/text_cutting.h"

#include <algorithm>

#include "base/gbk.h"
#include "base/text_ops.h"

namespace qinglan {

Text TextBetween(const Text& text, const Text& leftMarker, const Text& rightMarker, long long start, bool ignoreCase) {
    const Text& quoteWord = Gbk("#引号");
    const Text left = ReplaceAll(TextView(leftMarker), quoteWord, "\"");
    const Text right = ReplaceAll(TextView(rightMarker), quoteWord, "\"");
    const std::string_view body = TextView(text);
    TextSearch search(body, ignoreCase);
    const long long p = search.Find(left, start);
    if (p == -1) return {};
    const long long q = p + static_cast<long long>(left.size());
    const long long r = search.Find(right, q);
    if (r == -1) return {};
    return MidBytes(body, q, r - q);
}

namespace {

// Every position beyond L + 1 on either side chooses nothing, as L + 2 does;
// held to that range, the arithmetic on it cannot overflow.
long long HeldPosition(long long position, long long length) { return std::clamp(position, -(length + 2), length + 2); }

}  // namespace

Text TextLeftOf(const Text& text, const Text& separator, long long position, bool ignoreCase) {
    const std::string_view body = TextView(text);
    const std::string_view sep = TextView(separator);
    const long long length = static_cast<long long>(body.size());
    position = HeldPosition(position, length);
    long long at;
    if (position < 0) {
        const long long m = -position;
        // For m = 1 the whole text; else the bytes before L - m + 1, none at all
        // once m reaches L.
        at = m == 1 ? FindTextFromEnd(body, sep, std::nullopt, ignoreCase)
                    : FindTextFromEnd(body, sep, length - m + 1, ignoreCase);
    } else {
        at = FindText(body, sep, position == 0 ? 1 : position, ignoreCase);
    }
    if (at == -1) return {};
    return LeftBytes(body, at - 1);
}

Text TextRightOf(const Text& text, const Text& separator, long long position, bool ignoreCase) {
    const std::string_view body = TextView(text);
    const std::string_view sep = TextView(separator);
    const long long length = static_cast<long long>(body.size());
    position = HeldPosition(position, length);
    long long at;
    if (position < 0) {
        const long long m = -position;
        at = FindText(body, sep, m == 1 ? 1 : m, ignoreCase);
    } else {
        // The bytes before L - n + 1: the whole text for n = 0, none once n reaches L.
        at = FindTextFromEnd(body, sep, length - position + 1, ignoreCase);
    }
    if (at == -1) return {};
    return RightBytes(body, length - static_cast<long long>(sep.size()) - at + 1);
}

}  // namespace qinglan
