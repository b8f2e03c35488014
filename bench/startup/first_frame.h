// What the start-up benchmark's two programs share: the moment a window's
// first frame is painted, written to the standard output as
// "painted <monotonic clock in ns>", after which the program ends.
#pragma once

// Watches the application's events for the first paint of the top-level
// window of the given object name. Once that frame is painted (and handed to
// the platform), the clock goes out and `end` runs from the event loop.
// Call after the application object is made; the watch lives as long as it.
void WatchForFirstFrame(const char* windowName, void (*end)());
