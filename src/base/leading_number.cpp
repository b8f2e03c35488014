/*
 * Scans the longest prefix shaped as sign, digits, optional fraction and optional exponent, then
 * hands only that span to std::from_chars for the value. Because the scan alone decides where the
 * number ends, trailing text never reaches the parser.
 */
#include "base/leading_number.h"

#include <charconv>

namespace qinglan {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipDigits(std::string_view text, size_t at) {
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at;
}

}  // namespace

double LeadingNumber(std::string_view text) {
    size_t at = 0;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    const size_t integerFrom = at;
    at = SkipDigits(text, at);
    // Digits on both sides of the point are counted together, so "." or "-" alone has none and
    // gives 0.
    size_t digits = at - integerFrom;
    if (at < text.size() && text[at] == '.') {
        const size_t fractionFrom = at + 1;
        at = SkipDigits(text, fractionFrom);
        digits += at - fractionFrom;
    }
    if (digits == 0) return 0;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < text.size() && (text[exponent] == '-' || text[exponent] == '+')) ++exponent;
        const size_t exponentEnd = SkipDigits(text, exponent);
        // An "e" with no digits after it is left out of the number: "3e+x" parses as "3".
        if (exponentEnd > exponent) at = exponentEnd;
    }
    // from_chars takes no "+" sign.
    const size_t from = text[0] == '+' ? 1 : 0;
    double value = 0;
    std::from_chars(text.data() + from, text.data() + at, value);
    return value;
}

}  // namespace qinglan
