// How the program turns a floating-point value into a whole number.
#pragma once

#include <cstdint>

namespace qinglan {

// Truncated toward zero. A value that is not a finite number becomes 0, and
// one beyond the type's range its nearest end (a count of 4294967295 is
// 2147483647 as an int), so no conversion is left undefined.
int TruncateToInt(double value);
std::int64_t TruncateToInt64Clamped(double value);

}  // namespace qinglan
