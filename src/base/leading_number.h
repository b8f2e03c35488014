// How the program reads a number out of a text.
#pragma once

#include <string_view>

namespace qinglan {

// The decimal number a text begins with: an optional sign, digits with an
// optional fraction ("12", "-0.5", ".5", "12."), and an optional exponent
// ("1e3"); whatever follows is ignored ("12.5kb" gives 12.5). 0 when the text
// begins with no number (leading blanks included, and "inf" or "nan").
double LeadingNumber(std::string_view text);

}  // namespace qinglan
