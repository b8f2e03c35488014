#include "platform/shared_use_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace qinglan::platform {
namespace {

int Flock(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

SharedUseLock::~SharedUseLock() { Release(); }

bool SharedUseLock::HoldShared(const Text& path) {
    Release();
    const auto native = GbkPath(path);
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A holder that removed the file while this waited leaves a lock on a
    // file no one else will open: the name must still be this file.
    struct stat held {
    }, named{};
    if (Flock(fd, LOCK_SH) != 0 || ::fstat(fd, &held) != 0 || ::stat(native.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    path_ = path;
    return true;
}

bool SharedUseLock::Holds(const Text& path) const { return fd_ >= 0 && path_ == path; }

bool SharedUseLock::TryHoldAlone() {
    if (fd_ < 0) return false;
    if (Flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    // The system lets the shared lock go before it tries for the whole one.
    Flock(fd_, LOCK_SH | LOCK_NB);
    return false;
}

void SharedUseLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace qinglan::platform
