// Reads a source on a thread of its own, a few buffers ahead of its reader,
// so that a slow decoder and the work on its output run on two cores. The
// buffers are few, fixed and reused.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "codecs/byte_source.h"
#include "common/checked_array.h"

namespace archiver {

class PrefetchedSource final : public ByteSource {
public:
    // The memory of its buffers.
    static std::uint64_t Memory();

    // Reads `source` until it ends or `stop` is set.
    PrefetchedSource(ByteSource& source, const std::atomic<bool>& stop) : source_(source), stop_(stop) {}
    ~PrefetchedSource();  // stops the thread
    PrefetchedSource(const PrefetchedSource&) = delete;
    PrefetchedSource& operator=(const PrefetchedSource&) = delete;

    // Takes the buffers and starts the thread: false when the memory is
    // refused. When no thread can be had, the source is read on the
    // caller's thread instead.
    [[nodiscard]] bool Start();

    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override;

private:
    static void* Run(void* self);
    void Fill();
    bool FillBuffer(std::uint8_t* buffer, size_t& size);

    ByteSource& source_;
    const std::atomic<bool>& stop_;
    CheckedArray<std::uint8_t> storage_;
    CheckedArray<size_t> sizes_;  // of each buffer's bytes
    // The thread's own: the source's run not yet copied.
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    // Buffers filled, handed to the reader and handed back, counted from the
    // start: buffer n % count holds the n-th run.
    std::uint64_t filled_ = 0, taken_ = 0, released_ = 0;
    bool ended_ = false;    // the thread has filled its last buffer
    bool leaving_ = false;  // the reader wants no more
    bool started_ = false;
    pthread_t thread_{};
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace archiver
