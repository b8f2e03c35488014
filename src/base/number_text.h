// Writing a floating-point number as the C library's "%.<digits>g" writes it
// in the "C" locale. The program runs in the user's locale (Qt takes it from
// the environment), where printf's decimal mark may be a comma; the texts the
// program shows and sends always use a point.
#pragma once

#include "base/text.h"

namespace qinglan {

// `significantDigits` significant digits at most, without trailing zeros, in
// exponent form for very large or small values: 1.5 gives "1.5", 1e-05 gives
// "1e-05". With `upperCase` the exponent letter is "E" (as "%G" writes it).
Text GeneralNumberText(double value, int significantDigits, bool upperCase = false);

}  // namespace qinglan
