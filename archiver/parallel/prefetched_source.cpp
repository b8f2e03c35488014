/*
 * A second thread copies the wrapped source's runs into four 256 KiB buffers used as a ring, and
 * Next hands them to the reader in order. One mutex and one condition guard three running counts:
 * filled_, taken_ and released_. The filler waits while all four buffers are filled but not yet
 * released, and the reader waits while none is ready. A buffer is released when the reader calls
 * Next again. The destructor sets leaving_ and joins the thread.
 */
#include "parallel/prefetched_source.h"

#include <algorithm>
#include <cstring>

#include "parallel/mutex_lock.h"

namespace archiver {
namespace {

constexpr size_t kBufferSize = 256u << 10;
constexpr unsigned kBuffers = 4;

}  // namespace

std::uint64_t PrefetchedSource::Memory() { return std::uint64_t{kBufferSize} * kBuffers; }

PrefetchedSource::~PrefetchedSource() {
    if (started_) {
        {
            MutexLock lock(mutex_);
            leaving_ = true;
            ::pthread_cond_broadcast(&changed_);
        }
        ::pthread_join(thread_, nullptr);
    }
    ::pthread_cond_destroy(&changed_);
    ::pthread_mutex_destroy(&mutex_);
}

bool PrefetchedSource::Start() {
    if (!storage_.AllocateUnfilled(Memory()) || !sizes_.Allocate(kBuffers)) return false;
    // Start returns true even when no thread is created; started_ stays false, and Next then reads
    // source_ directly.
    started_ = ::pthread_create(&thread_, nullptr, Run, this) == 0;
    return true;
}

void* PrefetchedSource::Run(void* self) {
    static_cast<PrefetchedSource*>(self)->Fill();
    return nullptr;
}

// Copies the source's runs into `buffer` until it is full or the source
// ends; false once it has ended (or the extraction stops).
bool PrefetchedSource::FillBuffer(std::uint8_t* buffer, size_t& size) {
    size = 0;
    while (size < kBufferSize) {
        if (at_ == end_) {
            // stop is checked only between runs of the source.
            if (stop_.load(std::memory_order_relaxed) || !source_.Next(at_, end_)) return false;
            continue;
        }
        const size_t take = std::min(static_cast<size_t>(end_ - at_), kBufferSize - size);
        std::memcpy(buffer + size, at_, take);
        at_ += take;
        size += take;
    }
    return true;
}

void PrefetchedSource::Fill() {
    for (bool more = true; more;) {
        std::uint64_t next = 0;
        {
            MutexLock lock(mutex_);
            while (filled_ - released_ == kBuffers && !leaving_) ::pthread_cond_wait(&changed_, &mutex_);
            if (leaving_) return;
            next = filled_;
        }
        // The reader touches none of the buffers not yet filled.
        const size_t index = static_cast<size_t>(next % kBuffers);
        // The copy runs outside the lock, because the reader never touches a buffer that is not
        // yet filled.
        more = FillBuffer(storage_.data() + index * kBufferSize, sizes_[index]);
        MutexLock lock(mutex_);
        // An empty buffer is not counted, so the reader never receives an empty run.
        if (sizes_[index] > 0) ++filled_;
        ended_ = !more;
        ::pthread_cond_broadcast(&changed_);
    }
}

bool PrefetchedSource::Next(const std::uint8_t*& begin, const std::uint8_t*& end) {
    if (!started_) return source_.Next(begin, end);
    MutexLock lock(mutex_);
    // The run handed out before is done with.
    released_ = taken_;
    ::pthread_cond_broadcast(&changed_);
    while (filled_ == taken_ && !ended_) ::pthread_cond_wait(&changed_, &mutex_);
    if (filled_ == taken_) return false;
    // Example: when taken_ is 5, buffer 1 is handed out and taken_ becomes 6.
    const size_t index = static_cast<size_t>(taken_++ % kBuffers);
    begin = storage_.data() + index * kBufferSize;
    end = begin + sizes_[index];
    return true;
}

}  // namespace archiver
