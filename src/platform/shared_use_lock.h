// A lock file that every process using a folder holds shared for as long as
// it runs, so that one of them can learn whether it is the last one left
// before it removes what they share.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

class SharedUseLock {
public:
    SharedUseLock() = default;
    ~SharedUseLock();
    SharedUseLock(const SharedUseLock&) = delete;
    SharedUseLock& operator=(const SharedUseLock&) = delete;

    // Holds the lock file at `path` shared, making it (the owner's alone,
    // never through a link) when it is missing; waits while another process
    // holds it alone. A lock held before on another file is let go. False when
    // the file cannot be opened, and when it was removed while this waited
    // (its holder removed the folder as well, which the caller makes anew).
    bool HoldShared(const Text& path);

    // True when it holds the lock file at `path`.
    bool Holds(const Text& path) const;

    // Holds the lock alone when no other process holds it, without waiting.
    // False when another one does; the lock is then held shared again if it
    // can be had at once.
    bool TryHoldAlone();

    void Release();

private:
    int fd_ = -1;
    Text path_;
};

}  // namespace qinglan::platform
