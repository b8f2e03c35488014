// ASCII letter case. Only the 26 ASCII letters change; in GBK texts the bytes
// of double-byte characters are left as they are, even where a trail byte has
// the value of a letter.
#pragma once

#include <string_view>

#include "base/text.h"

namespace qinglan {

inline char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

Text LowerAscii(std::string_view text);
Text UpperAscii(std::string_view text);

// True when the texts are equal with ASCII letters folded; double-byte
// characters compare exactly.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace qinglan
