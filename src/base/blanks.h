// Blanks in GBK texts: the ASCII space and the full-width space (A1 A1).
// Tabs, CR and LF are no blanks. Every routine walks character starts, so the
// trail byte of a double-byte character is never taken for a blank.
#pragma once

#include <string_view>

#include "base/text.h"

namespace qinglan {

// The length of the blank that begins at `at` (1 or 2), 0 when there is none.
size_t BlankLengthAt(std::string_view text, size_t at);

// The text without blanks at both ends.
std::string_view TrimBlanks(std::string_view text);
// The text without blanks at its start.
std::string_view TrimLeadingBlanks(std::string_view text);
// The text without any blank.
Text RemoveBlanks(std::string_view text);

// The text without ASCII spaces and tabs at both ends: the white space around
// INI names and values and HTTP header names.
std::string_view TrimSpacesAndTabs(std::string_view text);

}  // namespace qinglan
