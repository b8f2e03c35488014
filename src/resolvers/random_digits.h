// Random numbers and digit texts from the processor's time-stamp counter.
#pragma once

#include "base/text.h"

namespace qinglan {

// A random integer from `min` to `max`: the counter's low 32 bits through one
// step of a linear congruential generator give 0 to 32767, taken modulo the
// range. A `max` of 0 stands for 2147483647; a range with `max` below `min`
// gives `min`.
int RandomInRange(int min, int max);

// `count` random decimal digits: kind 0 any digit, 1 odd digits, any other
// kind even digits. Empty for a count below 1.
Text RandomDigitText(int count, int kind = 0);

}  // namespace qinglan
