// The progress timer 时钟1 (every 1000 ms from the start button): the
// download's progress on the progress page and in the window's caption, and
// the hand-over of a completed download.
#pragma once

#include "base/text.h"

namespace qinglan {

// The progress label: the done size, "/", the total size, " 剩余：", the
// remaining time, " 速度：" and the speed. The health check reads it back.
Text ProgressLabelText(const Text& completed, const Text& totalLength, const Text& remaining, const Text& speed);

// Period of 时钟1: asks the engine about the task and shows what it says.
// A task in error stops the polling without a message; a completed one is
// installed at once when automatic installation is ticked, else the panel asks
// for an install folder.
void OnProgressTimer();

}  // namespace qinglan
