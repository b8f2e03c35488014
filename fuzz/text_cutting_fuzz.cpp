// Text cutting and the searches under it. A search may only find a match that
// begins at a character start, and must find what a plain walk over the
// character starts finds; a cut is always a piece of the text; hex reading
// never takes a byte of a double-byte character for a digit.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/hex_text.h"
#include "base/split.h"
#include "base/text_ops.h"
#include "fuzz_check.h"
#include "support/text/text_cutting.h"

using qinglan::Text;

namespace {

std::vector<size_t> CharStarts(std::string_view text) {
    std::vector<size_t> starts;
    for (size_t at = 0; at < text.size(); at += qinglan::CharLengthAt(text, at)) starts.push_back(at);
    return starts;
}

bool SameAt(std::string_view text, size_t at, std::string_view pattern, bool ignoreCase) {
    if (at + pattern.size() > text.size()) return false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char a = text[at + i], b = pattern[i];
        if (ignoreCase) {
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        }
        if (a != b) return false;
    }
    return true;
}

// FindText by the rule, one candidate at a time.
long long PlainFind(std::string_view text, std::string_view pattern, long long start, bool ignoreCase) {
    if (start < 1) start = 1;
    if (static_cast<unsigned long long>(start) > text.size()) return -1;
    if (pattern.empty()) return 1;
    for (const size_t at : CharStarts(text))
        if (static_cast<long long>(at) >= start - 1 && SameAt(text, at, pattern, ignoreCase))
            return static_cast<long long>(at) + 1;
    return -1;
}

long long PlainFindFromEnd(std::string_view text, std::string_view pattern, long long start, bool ignoreCase) {
    const long long limit = start <= 1 ? 0 : std::min<long long>(start - 1, static_cast<long long>(text.size()));
    if (limit <= 0) return -1;
    if (pattern.empty()) return 1;
    long long found = -1;
    for (const size_t at : CharStarts(text))
        if (static_cast<long long>(at + pattern.size()) <= limit && SameAt(text, at, pattern, ignoreCase))
            found = static_cast<long long>(at) + 1;
    return found;
}

bool IsPieceOf(const Text& piece, const Text& text) { return piece.empty() || text.find(piece) != Text::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const Text first = input.ConsumeRandomLengthString(12);
    const Text second = input.ConsumeRandomLengthString(12);
    // Mostly near the text, sometimes anywhere in the type's range.
    const long long position =
        input.ConsumeBool() ? input.ConsumeIntegral<long long>() : input.ConsumeIntegralInRange<long long>(-40, 40);
    const bool ignoreCase = input.ConsumeBool();
    const Text text = input.ConsumeRemainingBytesAsString();

    // A run of searches from left to right finds what single searches find.
    qinglan::TextSearch search(text, ignoreCase);
    for (long long at = 1; at <= static_cast<long long>(text.size()) + 1;) {
        const long long found = search.Find(first, at);
        FUZZ_CHECK(found == PlainFind(text, first, at, ignoreCase));
        if (found == -1 || first.empty()) break;
        at = found + static_cast<long long>(first.size());
    }
    FUZZ_CHECK(qinglan::FindText(text, first, position, ignoreCase) == PlainFind(text, first, position, ignoreCase));
    FUZZ_CHECK(qinglan::FindTextFromEnd(text, first, position, ignoreCase) ==
               PlainFindFromEnd(text, first, position, ignoreCase));
    FUZZ_CHECK(qinglan::FindTextFromEnd(text, first, std::nullopt, ignoreCase) ==
               PlainFindFromEnd(text, first, static_cast<long long>(text.size()) + 1, ignoreCase));

    // Cuts are pieces of the text they were cut from.
    const Text view(qinglan::TextView(text));
    FUZZ_CHECK(IsPieceOf(qinglan::TextBetween(text, first, second, position, ignoreCase), view));
    FUZZ_CHECK(IsPieceOf(qinglan::TextLeftOf(text, first, position, ignoreCase), view));
    FUZZ_CHECK(IsPieceOf(qinglan::TextRightOf(text, first, position, ignoreCase), view));

    // Replacing and splitting see the same occurrences.
    if (!first.empty()) {
        const std::vector<Text> pieces = qinglan::Split(text, first);
        const Text joined = qinglan::JoinWith(pieces, second);
        const Text replaced = qinglan::ReplaceAll(text, first, second);
        FUZZ_CHECK(replaced == joined || replaced == joined + second);
    }

    // Hex digits are single-byte characters: a text without any reads as 0.
    bool anyDigit = false;
    for (const size_t at : CharStarts(view))
        if (qinglan::CharLengthAt(view, at) == 1 && std::isxdigit(static_cast<unsigned char>(view[at])))
            anyDigit = true;
    if (!anyDigit) FUZZ_CHECK(qinglan::HexTextToInt64(text) == 0);
    FUZZ_CHECK(qinglan::HexTextToBytes(text).size() == (CharStarts(view).size() + 1) / 2);
    return 0;
}
