// The fuzz input as a file that code reading by descriptor can take: one
// file in memory, refilled for every input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"

inline int MemoryFile(const std::uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    // Written over the last input, then cut to size: the file keeps its
    // pages from run to run instead of giving them back and faulting them in
    // again.
    FUZZ_CHECK(size == 0 || ::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    FUZZ_CHECK(::ftruncate(fd, static_cast<off_t>(size)) == 0);
    return fd;
}
