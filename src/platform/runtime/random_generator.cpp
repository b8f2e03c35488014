/*
 * Keeps one lazily seeded Mersenne Twister per thread; RandomInt seeds it on first use and draws
 * evenly from a closed range.
 */
#include "platform/runtime/random_generator.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>

namespace qinglan::platform {
namespace {

thread_local std::optional<std::mt19937> generator;
std::atomic<std::uint32_t> seedCounter{0};

}  // namespace

void SeedRandom() {
    const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
    // The tick is split into its low and high 32 bits, and the shared counter adds a value that
    // differs on each call.
    std::seed_seq seed{static_cast<std::uint32_t>(tick), static_cast<std::uint32_t>(tick >> 32),
                       seedCounter.fetch_add(1, std::memory_order_relaxed)};
    generator.emplace(seed);
}

int RandomInt(int min, int max) {
    if (!generator) SeedRandom();
    if (max < min) std::swap(min, max);
    return std::uniform_int_distribution<int>(min, max)(*generator);
}

}  // namespace qinglan::platform
