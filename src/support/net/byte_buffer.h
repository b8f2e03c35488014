// A growable block of bytes that collects a transfer's body or headers and
// feeds an upload. It starts at 4096 bytes and grows to twice the size needed,
// so a large body costs only a few reallocations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qinglan {

struct ByteBuffer {
    std::unique_ptr<std::uint8_t[]> data;  // zero-filled when allocated
    std::size_t capacity = 0;              // the block's size
    std::size_t length = 0;                // bytes held, from the block's start
    std::size_t readPosition = 0;          // next byte to hand to an upload
    // The most bytes it may ever hold: an append beyond fails, as one does
    // when no larger block can be had. No bound unless its maker sets one.
    std::size_t cap = SIZE_MAX;
};

inline constexpr std::size_t kDefaultByteBufferCapacity = 4096;

// A buffer with a zero-filled block of `capacity` bytes (4096 when below 1).
// When no block can be had the buffer starts with none; the first append grows it.
ByteBuffer NewByteBuffer(long long capacity = 0);

// Appends `count` bytes; grows once when they do not fit. 1, or 0 when the
// buffer cannot grow or would pass its cap (then nothing is appended).
int AppendToByteBuffer(ByteBuffer& buffer, const void* source, std::size_t count);

// Makes room for `extra` more bytes: the new capacity is (extra + length) × 2,
// at most the cap. 1, or 0 when that is no room or no new block can be had
// (the buffer is unchanged).
int GrowByteBuffer(ByteBuffer& buffer, std::size_t extra);

// Copies up to `count` bytes from the read position on; the number copied
// (0 once everything has been read).
std::size_t ReadFromByteBuffer(ByteBuffer& buffer, void* destination, std::size_t count);

// Zeroes the bytes held and sets length and read position to 0; the block stays.
void ClearByteBuffer(ByteBuffer& buffer);

}  // namespace qinglan
