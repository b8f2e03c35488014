// Cutting values out of web pages, replies and configuration texts by markers.
#pragma once

#include "base/text.h"

namespace qinglan {

// The text between the first left marker at or after `start` and the next right
// marker behind it; the empty text when either is missing. In both markers every
// "#引号" stands for a double quote, so markers can be written without escaping.
Text TextBetween(const Text& text, const Text& leftMarker, const Text& rightMarker, long long start = 1,
                 bool ignoreCase = false);

// The text in front of the chosen occurrence of the separator. Position 0 (or n)
// chooses the first occurrence at or after n; -1 the last one; -m the last one
// lying in the first L-m bytes.
Text TextLeftOf(const Text& text, const Text& separator, long long position = 0, bool ignoreCase = false);

// The text behind the chosen occurrence of the separator. Position 0 chooses the
// last occurrence; n the last one lying in the first L-n bytes; -1 the first one;
// -m the first one at or after position m.
Text TextRightOf(const Text& text, const Text& separator, long long position = 0, bool ignoreCase = false);

}  // namespace qinglan
