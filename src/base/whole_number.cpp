#include "base/whole_number.h"

#include <cmath>
#include <limits>

namespace qinglan {
namespace {

template <class Integer>
Integer Truncate(double value) {
    if (!std::isfinite(value)) return 0;
    // Both ends are powers of two, so they are exact as doubles.
    constexpr double kLowest = static_cast<double>(std::numeric_limits<Integer>::min());
    constexpr double kBeyondHighest = -kLowest;
    if (value <= kLowest) return std::numeric_limits<Integer>::min();
    if (value >= kBeyondHighest) return std::numeric_limits<Integer>::max();
    return static_cast<Integer>(value);
}

}  // namespace

int TruncateToInt(double value) { return Truncate<int>(value); }

std::int64_t TruncateToInt64Clamped(double value) { return Truncate<std::int64_t>(value); }

}  // namespace qinglan
