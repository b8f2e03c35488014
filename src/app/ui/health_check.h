// The health check 时钟2: 15000 ms after the start button, once, it looks for
// three failures of the download: too little space in the download folder's
// file system, a download that does not move, and a download whose size the
// engine never learned.
#pragma once

#include "base/text.h"

namespace qinglan {

// The details shown in the panel for each failure.
Text SpaceFailureMessage(const Text& progressLabel);
Text StallFailureMessage();
Text NoSizeFailureMessage();

// Period of 时钟2. The space test compares the engine's size with the free
// space recorded at the press; the stall and no-size tests read the labels
// that the progress timer wrote last, and act only while the progress page
// shows. A failed task is removed; the timer stops itself.
void OnHealthCheckTimer();

}  // namespace qinglan
