// What the engine tells about one download, as the texts the progress panel
// shows.
#pragma once

#include "base/text.h"

namespace qinglan {

class JsonDocument;

struct TaskStatus {
    Text StatusText;       // 下载, 暂停, 开始中, 完成, error, 无项目, or the engine's own word
    Text TotalLengthText;  // the byte count as the engine sends it; empty when absent
    Text DoneLengthText;   // the byte count completed, as the engine sends it
    Text CompletedText;    // size text
    Text SpeedText;        // size text per second
    Text PercentText;      // whole percent done, without "%"
    Text RemainingText;    // hours:minutes:seconds, no leading zeros
    Text ErrorText;        // the message for the error code of a task in error
};

// The status word for the engine's state: active, paused, waiting, complete
// and removed have words of their own; others come back as they are.
Text StatusWord(const Text& engineStatus);

// The message for one of the engine's error codes 1 to 32; empty for others.
Text EngineErrorText(int code);

// Whole percent of `total` done (0 when it is not a finite number).
Text PercentDoneText(double completed, double total);

// The time the rest takes at `speed` bytes a second as "h:m:s" ("0:0:0" when
// it is not a finite number or below zero, as for an unknown size).
Text RemainingTimeText(double total, double completed, double speed);

// The status of a tellStatus reply (in GBK) held by `reply`.
TaskStatus ReadTaskStatus(const JsonDocument& reply);

}  // namespace qinglan
