// A queue of work between one thread that finds it and the threads that do
// it: the finder waits while the queue is full, the others while it is empty
// and not yet closed.
#pragma once

#include <pthread.h>

#include <cstddef>

#include "common/checked_array.h"
#include "parallel/mutex_lock.h"

namespace archiver {

template <typename T>
class WorkQueue {
public:
    WorkQueue() = default;
    ~WorkQueue() {
        ::pthread_cond_destroy(&changed_);
        ::pthread_mutex_destroy(&mutex_);
    }
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Room for `capacity` items waiting at once; false when it cannot be had.
    [[nodiscard]] bool Allocate(size_t capacity) { return ring_.Allocate(capacity > 0 ? capacity : 1); }

    // Queues an item, waiting for room; false once the queue is closed.
    bool Put(const T& item) {
        MutexLock lock(mutex_);
        while (count_ == ring_.size() && !closed_) ::pthread_cond_wait(&changed_, &mutex_);
        if (closed_) return false;
        ring_[(first_ + count_++) % ring_.size()] = item;
        ::pthread_cond_broadcast(&changed_);
        return true;
    }
    // The next item, waiting for one; false once the queue is closed and empty.
    bool Take(T& item) {
        MutexLock lock(mutex_);
        while (count_ == 0 && !closed_) ::pthread_cond_wait(&changed_, &mutex_);
        if (count_ == 0) return false;
        item = ring_[first_];
        first_ = (first_ + 1) % ring_.size();
        --count_;
        ::pthread_cond_broadcast(&changed_);
        return true;
    }
    // No more items come; those queued are still taken.
    void Close() {
        MutexLock lock(mutex_);
        closed_ = true;
        ::pthread_cond_broadcast(&changed_);
    }
    // Items queued that no thread took.
    size_t Left() {
        MutexLock lock(mutex_);
        return count_;
    }

private:
    CheckedArray<T> ring_;
    size_t first_ = 0, count_ = 0;
    bool closed_ = false;
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
};

}  // namespace archiver
