// Threads for the extraction, on POSIX threads directly: the library keeps
// to what a C image needs (no thread-local storage of its own).
#pragma once

#include <pthread.h>

#include <functional>

namespace archiver {

// The number of cores this process may run on.
int UsableCores();

// Runs work(0) .. work(count - 1) on `count` threads, the calling thread
// taking index 0, and returns when all are done. When a thread cannot be
// started its index runs on the calling thread after the others.
void RunOnThreads(int count, const std::function<void(int)>& work);

// One background thread whose end the starting thread can wait for in steps.
class BackgroundThread {
public:
    explicit BackgroundThread(std::function<void()> work);
    ~BackgroundThread();  // joins
    BackgroundThread(const BackgroundThread&) = delete;
    BackgroundThread& operator=(const BackgroundThread&) = delete;

    // True when the work has ended; waits up to `milliseconds` for it.
    bool WaitFor(int milliseconds);

private:
    static void* Run(void* self);
    std::function<void()> work_;
    pthread_t thread_{};
    bool started_ = false;
    bool done_ = false;
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t ended_;
};

}  // namespace archiver
