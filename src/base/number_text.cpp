/*
 * Formats with std::to_chars in general format, which does not depend on the locale, and
 * upper-cases the result when asked; a failed conversion gives the empty text.
 */
#include "base/number_text.h"

#include <charconv>

#include "base/ascii_case.h"

namespace qinglan {

Text GeneralNumberText(double value, int significantDigits, bool upperCase) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, significantDigits);
    if (error != std::errc()) return {};
    const Text text(buffer, end);
    return upperCase ? UpperAscii(text) : text;
}

}  // namespace qinglan
