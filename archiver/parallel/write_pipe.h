// Hands a decoder's output to a second thread that writes and checksums it,
// so that decoding, the slowest step, never waits for the disk. The pipe and
// its buffers serve one decoding thread for the whole extraction.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <functional>

#include "common/checked_array.h"

namespace archiver {

class WritePipe {
public:
    // `write(data, size, at, tag)` runs on the pipe's own thread, in the
    // order the batches were given; `tag` is the giver's, passed along.
    using Writer =
        std::function<void(const std::uint8_t* data, std::uint64_t size, std::uint64_t at, std::uint64_t tag)>;
    WritePipe(size_t bufferSize, int buffers, Writer write);
    ~WritePipe();  // finishes the writing
    WritePipe(const WritePipe&) = delete;
    WritePipe& operator=(const WritePipe&) = delete;

    // False when its buffers could not be had: the pipe must not be used.
    bool Ok() const { return !free_.empty(); }
    size_t BufferSize() const { return bufferSize_; }

    // A free buffer of BufferSize() bytes; waits while all are being written.
    std::uint8_t* Take();
    // Queues the first `size` bytes of a buffer from Take for writing.
    void Give(std::uint8_t* buffer, size_t size, std::uint64_t at, std::uint64_t tag);
    // Hands back a buffer from Take unused.
    void Return(std::uint8_t* buffer);
    // Waits until everything given has been written.
    void Finish();

private:
    struct Batch {
        std::uint8_t* buffer;
        size_t size;
        std::uint64_t at;
        std::uint64_t tag;
    };
    static void* Run(void* self);

    const size_t bufferSize_;
    Writer write_;
    CheckedArray<std::uint8_t> storage_;
    CheckedArray<std::uint8_t*> free_;  // a stack
    CheckedArray<Batch> queued_;        // a ring of as many batches as there are buffers
    size_t queuedFirst_ = 0, queuedCount_ = 0;
    bool closing_ = false;
    bool startTried_ = false;
    bool started_ = false;
    pthread_t thread_{};
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace archiver
