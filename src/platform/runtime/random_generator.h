// The window runtime's random generator: one per thread, seeded from the
// clock tick and a private counter unless the program seeds it itself.
#pragma once

namespace qinglan::platform {

// Seeds the calling thread's generator from the clock tick and a counter of
// its own, so two seeds within one tick still differ.
void SeedRandom();

// A random integer from `min` to `max`, both included (the two are swapped
// when `max` is below `min`). A thread that never seeded is seeded first.
int RandomInt(int min, int max);

}  // namespace qinglan::platform
