/*
 * Wraps pread and pwrite in loops that retry after EINTR and continue after partial transfers. The
 * buffer pointer, the remaining count and the file offset advance together until every byte is
 * moved.
 */
#include "common/positioned_io.h"

#include <unistd.h>

#include <cerrno>

namespace archiver {

bool ReadAt(int fd, void* buffer, size_t size, std::uint64_t offset) {
    auto* at = static_cast<char*>(buffer);
    while (size > 0) {
        const ssize_t got = ::pread(fd, at, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        // A zero return means the file ended before `size` bytes were read, which is a failure.
        if (got <= 0) return false;
        at += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<std::uint64_t>(got);
    }
    return true;
}

bool WriteAt(int fd, const void* data, size_t size, std::uint64_t offset) {
    auto* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, at, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            // A zero return from pwrite leaves errno unset, so EIO is supplied.
            if (done == 0) errno = EIO;
            return false;
        }
        at += done;
        size -= static_cast<size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

}  // namespace archiver
