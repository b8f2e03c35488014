/*
 * Passes filled buffers from one decoding thread to a writer thread. The buffers are equal-size
 * slices of one block. The decoder Takes a buffer from the free stack, fills it and Gives it with
 * its position and tag. The writer thread, started on the first Give, pops batches from the ring
 * in order, writes each one and Returns its buffer. One mutex and one condition cover the stack,
 * the ring and closing_. Finish sets closing_ and joins, and the thread drains the ring first.
 */
#include "parallel/write_pipe.h"

#include "parallel/mutex_lock.h"

namespace archiver {

WritePipe::WritePipe(size_t bufferSize, int buffers, Writer write) : bufferSize_(bufferSize), write_(std::move(write)) {
    // A buffer count of zero or less becomes one.
    const auto count = static_cast<size_t>(buffers > 0 ? buffers : 1);
    // One block for all buffers; its pages are only touched as they are filled.
    if (bufferSize == 0 || !storage_.AllocateUnfilled(std::uint64_t{bufferSize} * count) || !free_.Reserve(count) ||
        !queued_.Allocate(count)) {
        // An empty free stack makes Ok() false, so a partial setup is never used.
        free_.Release();
        return;
    }
    // Buffer i starts at i * bufferSize; four 64 KiB buffers start at 0, 64, 128 and 192 KiB.
    for (size_t i = 0; i < count; ++i) (void)free_.Push(storage_.data() + i * bufferSize);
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
    free_.Shrink(free_.size() - 1);
    return buffer;
}

void WritePipe::Return(std::uint8_t* buffer) {
    MutexLock lock(mutex_);
    (void)free_.Push(buffer);
    ::pthread_cond_broadcast(&changed_);
}

void WritePipe::Give(std::uint8_t* buffer, size_t size, std::uint64_t at, std::uint64_t tag) {
    // The thread starts with the first batch: a pipe that never gets one
    // costs nothing.
    if (!startTried_) {
        // Creation is tried once; after a failure, every Give writes on the calling thread.
        startTried_ = true;
        started_ = ::pthread_create(&thread_, nullptr, Run, this) == 0;
    }
    if (!started_) {  // no second thread: write here
        write_(buffer, size, at, tag);
        Return(buffer);
        return;
    }
    MutexLock lock(mutex_);
    // Every batch holds a buffer, so the ring never overflows.
    queued_[(queuedFirst_ + queuedCount_++) % queued_.size()] = {buffer, size, at, tag};
    ::pthread_cond_broadcast(&changed_);
}

void WritePipe::Finish() {
    // Without a thread, each Give already wrote its batch.
    if (!started_) return;
    {
        MutexLock lock(mutex_);
        // Setting this under the mutex means the writer cannot miss it between its check and its
        // wait.
        closing_ = true;
        ::pthread_cond_broadcast(&changed_);
    }
    ::pthread_join(thread_, nullptr);
    // A later Finish, such as the destructor's, returns at once, and a later Give writes inline.
    started_ = false;
}

void* WritePipe::Run(void* self) {
    auto* pipe = static_cast<WritePipe*>(self);
    for (;;) {
        Batch batch;
        {
            MutexLock lock(pipe->mutex_);
            while (pipe->queuedCount_ == 0 && !pipe->closing_) ::pthread_cond_wait(&pipe->changed_, &pipe->mutex_);
            // The thread ends only when closing and empty, so every batch given before Finish is
            // written.
            if (pipe->queuedCount_ == 0) return nullptr;
            batch = pipe->queued_[pipe->queuedFirst_];
            pipe->queuedFirst_ = (pipe->queuedFirst_ + 1) % pipe->queued_.size();
            --pipe->queuedCount_;
        }
        // Writing outside the lock lets the decoder Take and Give meanwhile.
        pipe->write_(batch.buffer, batch.size, batch.at, batch.tag);
        pipe->Return(batch.buffer);
    }
}

}  // namespace archiver
