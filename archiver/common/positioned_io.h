// Reads and writes bytes at a file position, whatever the file's current
// offset, so that several threads can share one descriptor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archiver {

// True when all `size` bytes were read.
bool ReadAt(int fd, void* buffer, size_t size, std::uint64_t offset);

// True when all `size` bytes were written; false with errno set otherwise
// (EIO when the system wrote nothing without saying why).
bool WriteAt(int fd, const void* data, size_t size, std::uint64_t offset);

}  // namespace archiver
