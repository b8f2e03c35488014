// The health check 时钟2: 15000 ms after the start button, once, it looks for
// three failures of the download: too little space in the download folder's
// file system, a download that does not move, and a download whose size the
// engine never learned.
#pragma once

#include "base/text.h"

namespace qinglan {

// The details shown in the panel for each failure; the space failure names
// the package's whole size and the free space recorded last.
Text SpaceFailureMessage(double packageBytes);
Text StallFailureMessage();
Text NoSizeFailureMessage();

// Period of 时钟2. The space test compares the bytes the task still misses
// (its size less what is complete) with the free space of the download
// folder's file system now, which it records; when they do not fit, the
// package and its resume file are deleted and the message names what a new
// attempt needs: the whole size, against the space free after the deletion.
// The stall and no-size tests read the labels that the progress timer wrote
// last, and act only while the progress page shows. A failed task is removed;
// the timer stops itself.
void OnHealthCheckTimer();

}  // namespace qinglan
