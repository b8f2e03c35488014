// Hands a decoder's output to a second thread that writes and checksums it,
// so that decoding, the slowest step, never waits for the disk.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace archiver {

class WritePipe {
public:
    // `write(data, size, at)` runs on the pipe's own thread, in the order the
    // batches were given.
    using Writer = std::function<void(const std::uint8_t* data, std::uint64_t size, std::uint64_t at)>;
    WritePipe(size_t bufferSize, int buffers, Writer write);
    ~WritePipe();  // finishes the writing
    WritePipe(const WritePipe&) = delete;
    WritePipe& operator=(const WritePipe&) = delete;

    // A free buffer of bufferSize bytes; waits while all are being written.
    std::uint8_t* Take();
    // Queues the first `size` bytes of a buffer from Take for writing.
    void Give(std::uint8_t* buffer, size_t size, std::uint64_t at);
    // Waits until everything given has been written.
    void Finish();

private:
    struct Batch {
        std::uint8_t* buffer;
        size_t size;
        std::uint64_t at;
    };
    static void* Run(void* self);

    Writer write_;
    std::vector<std::unique_ptr<std::uint8_t[]>> storage_;
    std::vector<std::uint8_t*> free_;
    std::deque<Batch> queued_;
    bool closing_ = false;
    bool started_ = false;
    pthread_t thread_{};
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace archiver
