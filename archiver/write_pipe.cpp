/*
 * Callers Take a free buffer, fill it and Give it with its file position; the worker thread in Run
 * pops batches in queue order, writes each, and returns the buffer to the free list. One mutex and
 * condition guard the free list, the queue and the closing flag.
 */
#include "write_pipe.h"

#include "mutex_lock.h"

namespace archiver {

WritePipe::WritePipe(size_t bufferSize, int buffers, Writer write) : write_(std::move(write)) {
    for (int i = 0; i < buffers; ++i) {
        storage_.emplace_back(new std::uint8_t[bufferSize]);
        free_.push_back(storage_.back().get());
    }
    // When the thread cannot be created, started_ stays false and Give writes on the caller's
    // thread.
    started_ = ::pthread_create(&thread_, nullptr, Run, this) == 0;
}

WritePipe::~WritePipe() {
    Finish();
    ::pthread_cond_destroy(&changed_);
    ::pthread_mutex_destroy(&mutex_);
}

std::uint8_t* WritePipe::Take() {
    MutexLock lock(mutex_);
    while (free_.empty()) ::pthread_cond_wait(&changed_, &mutex_);
    std::uint8_t* buffer = free_.back();
    free_.pop_back();
    return buffer;
}

void WritePipe::Give(std::uint8_t* buffer, size_t size, std::uint64_t at) {
    if (!started_) {  // no second thread: write here
        write_(buffer, size, at);
        MutexLock lock(mutex_);
        free_.push_back(buffer);
        return;
    }
    MutexLock lock(mutex_);
    queued_.push_back({buffer, size, at});
    ::pthread_cond_broadcast(&changed_);
}

void WritePipe::Finish() {
    // A second call, as from the destructor after an explicit Finish, returns here.
    if (!started_) return;
    {
        MutexLock lock(mutex_);
        closing_ = true;
        ::pthread_cond_broadcast(&changed_);
    }
    ::pthread_join(thread_, nullptr);
    started_ = false;
}

void* WritePipe::Run(void* self) {
    auto* pipe = static_cast<WritePipe*>(self);
    for (;;) {
        Batch batch;
        {
            MutexLock lock(pipe->mutex_);
            while (pipe->queued_.empty() && !pipe->closing_) ::pthread_cond_wait(&pipe->changed_, &pipe->mutex_);
            // Empty here only once closing, so every queued batch is written before the thread
            // ends.
            if (pipe->queued_.empty()) return nullptr;
            batch = pipe->queued_.front();
            pipe->queued_.pop_front();
        }
        // Written without the lock, so Give and Take go on meanwhile.
        pipe->write_(batch.buffer, batch.size, batch.at);
        MutexLock lock(pipe->mutex_);
        pipe->free_.push_back(batch.buffer);
        ::pthread_cond_broadcast(&pipe->changed_);
    }
}

}  // namespace archiver
