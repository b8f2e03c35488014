// The state of one extraction, shared by the threads that carry it out and
// the calling thread that shows its progress: the command, the output folder,
// the progress counters, the cancel flag and the messages.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "exports/command.h"
#include "output/output_folder.h"

namespace archiver {

class Extraction {
public:
    Extraction(const ExtractCommand& command, OutputFolder& folder, int threads)
        : command(command), folder(folder), threads(threads) {}
    ~Extraction() { ::pthread_mutex_destroy(&mutex_); }
    Extraction(const Extraction&) = delete;
    Extraction& operator=(const Extraction&) = delete;

    const ExtractCommand& command;
    OutputFolder& folder;
    const int threads;  // how many threads the extraction may use

    // Progress in whatever unit the extractor counts (bytes).
    std::atomic<std::uint64_t> done{0};
    std::atomic<std::uint64_t> total{0};
    std::atomic<std::uint64_t> files{0};    // files written
    std::atomic<std::uint64_t> written{0};  // bytes written
    std::atomic<bool> cancelled{false};

    bool Stopped() const { return cancelled.load(std::memory_order_relaxed); }
    void Cancel() { cancelled = true; }

    // A damaged entry, a refused name or a failed write: one "Error:" line.
    void Error(const std::string& what, const std::string& name = std::string());
    int ErrorCount();

    // The item shown in the progress dialog.
    void SetCurrentItem(const std::string& name);
    std::string CurrentItem();

    // The text for the caller's buffer (UTF-8; the caller converts it).
    std::string Report();

private:
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    std::vector<std::string> errors_;
    int errorCount_ = 0;
    std::string currentItem_;
};

}  // namespace archiver
