// The text operations every cutting routine stands on. Positions count bytes
// from 1; a search tries candidates only at character starts, so it never
// matches inside a GBK double-byte character; "ignore case" folds ASCII only.
#pragma once

#include <string_view>

#include "base/text.h"

namespace qinglan {

// Position of the first occurrence at or after `start`, or -1. A start below 1
// means 1. An empty pattern gives 1 whenever the searched range is not empty.
long long FindText(std::string_view text, std::string_view pattern, long long start = 1, bool ignoreCase = false);

// Position of the last occurrence lying wholly in the bytes before `start`
// (the whole text when start is left out, i.e. 0), or -1.
long long FindTextFromEnd(std::string_view text, std::string_view pattern, long long start = 0,
                          bool ignoreCase = false);

Text LeftBytes(std::string_view text, long long n);
Text RightBytes(std::string_view text, long long n);
Text MidBytes(std::string_view text, long long start, long long n);

// Every occurrence of `from`, searched from the start byte for byte, replaced.
Text ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace qinglan
