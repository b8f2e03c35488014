/*
 * Random integers and digit texts from the time-stamp counter, or the steady clock on other
 * processors. Every RandomInRange call reads the counter afresh and applies one generator step, so
 * RandomDigitText's digits come from successive counter reads rather than a running generator
 * state.
 */
#include "resolvers/random_digits.h"

#include <chrono>
#include <cstdint>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace qinglan {
namespace {

std::uint32_t TimeStampCounterLow() {
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<std::uint32_t>(__rdtsc());
#else
    return static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

}  // namespace

int RandomInRange(int min, int max) {
    std::uint32_t x = TimeStampCounterLow();
    x = x * 214013u + 2531011u;
    // Bits 16 to 30 of the stepped value, so y is 0 to 32767.
    const std::uint32_t y = (x >> 16) & 32767u;
    if (max == 0) max = 2147483647;
    // Computed in 64 bits, so a max of 2147483647 with a negative min cannot overflow. For 0 to 9
    // the range is 10, and a y of 12345 gives 5.
    const long long range = static_cast<long long>(max) - min + 1;
    // An empty range would divide by zero.
    if (range <= 0) return min;
    return static_cast<int>(min + static_cast<long long>(y) % range);
}

Text RandomDigitText(int count, int kind) {
    Text digits;
    for (int i = 0; i < count; ++i) {
        if (kind == 0) {
            digits += std::to_string(RandomInRange(0, 9));
        } else {
            const char* choices = kind == 1 ? "13579" : "02468";
            // RandomInRange(1, 5) gives 1 to 5, so the index is 0 to 4. For kind 1, a 3 picks '5'.
            digits += choices[RandomInRange(1, 5) - 1];
        }
    }
    return digits;
}

}  // namespace qinglan
