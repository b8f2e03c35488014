// What the calling thread does while the extraction runs on its own thread:
// it shows the progress dialog, lets the program's events and timers run,
// reports progress to the owner-window routine and watches for a cancel.
#pragma once

#include <cstdint>
#include <string>

#include "extraction/extraction.h"

namespace archiver {

// The owner-window routine: (window, message, state, progress record) -> 0
// stops the extraction, anything else lets it go on.
using NoticeRoutine = std::int32_t (*)(std::intptr_t window, std::uint32_t message, std::uint32_t state, void* record);

// The message number of progress notices.
inline constexpr std::uint32_t kProgressMessage = 0x8000;
// States: an extraction begins, is under way, has ended.
inline constexpr std::uint32_t kNoticeBegin = 0, kNoticeProgress = 1, kNoticeEnd = 2;

// The progress record handed to the owner-window routine. With several
// files in flight at once, its sizes count the whole extraction (scaled
// together into 32 bits when larger), its destination names the latest
// file begun.
struct ProgressRecord {
    std::int32_t fileSize;
    std::int32_t writtenSize;
    char sourceName[513];
    char fill1[3];
    char destinationName[513];
    char fill2[3];
};
static_assert(sizeof(ProgressRecord) == 1040, "the record's layout is part of the interface");

class ProgressReporter {
public:
    ProgressReporter(Extraction& extraction, std::intptr_t owner, NoticeRoutine notice, bool showDialog);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter&) = delete;
    ProgressReporter& operator=(const ProgressReporter&) = delete;

    // True when there is someone to report to: ticks are then frequent.
    bool Watched() const { return dialog_ || notice_; }
    void Begin();
    void Tick();
    void End();

private:
    void Notify(std::uint32_t state);
    Extraction& extraction_;
    std::intptr_t owner_;
    NoticeRoutine notice_;
    bool showDialog_;
    void* dialog_ = nullptr;
    std::uint64_t lastDone_ = UINT64_MAX;
    ProgressRecord record_{};
};

}  // namespace archiver
