/*
 * Changes and compares ASCII letter case by walking character starts, so only single-byte
 * characters reach the letter mapping.
 */
#include "base/ascii_case.h"

namespace qinglan {
namespace {

template <char (*Change)(char)>
Text ChangeAscii(std::string_view text) {
    Text changed(text);
    // Change sees only the byte at each character start, so a trail byte with a letter's value is
    // left as it is.
    for (size_t at = 0; at < changed.size(); at += CharLengthAt(changed, at)) changed[at] = Change(changed[at]);
    return changed;
}

}  // namespace

Text LowerAscii(std::string_view text) { return ChangeAscii<LowerAsciiChar>(text); }

Text UpperAscii(std::string_view text) { return ChangeAscii<UpperAsciiChar>(text); }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t at = 0; at < a.size();) {
        const size_t length = CharLengthAt(a, at);
        if (length == 1) {
            if (LowerAsciiChar(a[at]) != LowerAsciiChar(b[at])) return false;
        } else if (a.substr(at, 2) != b.substr(at, 2)) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace qinglan
