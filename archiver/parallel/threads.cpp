/*
 * Runs work on POSIX threads. UsableCores counts the CPUs in the process's affinity mask; if that
 * fails, it uses the online CPU count, and failing that, 1. RunOnThreads hands each index of a
 * function to its own thread, with the caller taking index 0. BackgroundThread runs one function
 * on its own thread and lets the starter poll for its end with a timed condition wait. If a thread
 * cannot be created, its work runs on the calling thread instead.
 */
#include "parallel/threads.h"

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace archiver {
namespace {

// Each thread gets its own element of `starts`, which outlives the thread because RunOnThreads
// joins before returning.
struct ThreadStart {
    const std::function<void(int)>* work;
    int index;
};

void* RunIndex(void* argument) {
    const auto* start = static_cast<ThreadStart*>(argument);
    (*start->work)(start->index);
    return nullptr;
}

}  // namespace

int UsableCores() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

void RunOnThreads(int count, const std::function<void(int)>& work) {
    if (count < 1) count = 1;
    std::vector<ThreadStart> starts(count);
    std::vector<pthread_t> threads(count);
    // Only threads that were created are joined; the indices of the others run inline below.
    std::vector<bool> started(count, false);
    for (int i = 1; i < count; ++i) {
        starts[i] = {&work, i};
        started[i] = ::pthread_create(&threads[i], nullptr, RunIndex, &starts[i]) == 0;
    }
    // Index 0 runs here while the started threads run theirs.
    work(0);
    for (int i = 1; i < count; ++i) {
        if (started[i])
            ::pthread_join(threads[i], nullptr);
        else
            work(i);
    }
}

BackgroundThread::BackgroundThread(std::function<void()> work) : work_(std::move(work)) {
    pthread_condattr_t attributes;
    ::pthread_condattr_init(&attributes);
    ::pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    ::pthread_cond_init(&ended_, &attributes);
    ::pthread_condattr_destroy(&attributes);
    started_ = ::pthread_create(&thread_, nullptr, Run, this) == 0;
    if (!started_) {
        // No other thread exists, so done_ is set without the mutex.
        work_();
        done_ = true;
    }
}

BackgroundThread::~BackgroundThread() {
    if (started_) ::pthread_join(thread_, nullptr);
    ::pthread_cond_destroy(&ended_);
    ::pthread_mutex_destroy(&mutex_);
}

void* BackgroundThread::Run(void* self) {
    auto* thread = static_cast<BackgroundThread*>(self);
    thread->work_();
    ::pthread_mutex_lock(&thread->mutex_);
    thread->done_ = true;
    ::pthread_cond_broadcast(&thread->ended_);
    ::pthread_mutex_unlock(&thread->mutex_);
    return nullptr;
}

bool BackgroundThread::WaitFor(int milliseconds) {
    timespec until;
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    // With tv_nsec at 800,000,000 and 1500 ms, this gives 2,300,000,000 ns, normalised to 2 more
    // seconds and 300,000,000 ns.
    until.tv_nsec += static_cast<long>(milliseconds) * 1000000L;
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
    ::pthread_mutex_lock(&mutex_);
    // A return of 0 is a wakeup and is checked again; a nonzero return (the timeout) ends the loop
    // with done_ as it stands.
    while (!done_ && ::pthread_cond_timedwait(&ended_, &mutex_, &until) == 0) {}
    const bool done = done_;
    ::pthread_mutex_unlock(&mutex_);
    return done;
}

}  // namespace archiver
