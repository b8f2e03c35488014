// Reads a run of the archive file through a buffer and hands out pieces of
// it (a chunk with its header) whole and in one place, each followed by
// padding that may be read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/checked_array.h"

namespace archiver {

class PackReader {
public:
    // `buffer` holds the bytes read: its size, less `padding`, is the most
    // one piece may take.
    PackReader(CheckedArray<std::uint8_t>& buffer, size_t padding) : buffer_(buffer), padding_(padding) {}

    void Begin(int fd, std::uint64_t offset, std::uint64_t size);
    // The next `count` bytes, fewer (`available`) where the run ends first,
    // without taking them; null when they cannot be read.
    const std::uint8_t* Peek(size_t count, size_t& available);
    void Take(size_t count) { begin_ += count; }
    // Bytes of the run not taken yet.
    std::uint64_t Left() const { return unread_ + (end_ - begin_); }

private:
    CheckedArray<std::uint8_t>& buffer_;
    const size_t padding_;
    int fd_ = -1;
    std::uint64_t next_ = 0;    // file offset of the first byte not read yet
    std::uint64_t unread_ = 0;  // bytes of the run not read yet
    size_t begin_ = 0, end_ = 0;
};

}  // namespace archiver
