/*
 * Implements the growable byte buffer, relying on one invariant: every byte of the block past
 * `length` is zero. Each block is zero-filled when made, and clearing zeroes the bytes held, so
 * growth only needs to copy the bytes held.
 */
#include "support/net/byte_buffer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace qinglan {
namespace {

// The nothrow form gives null instead of throwing; the `()` zero-fills the block.
std::unique_ptr<std::uint8_t[]> ZeroedBlock(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

}  // namespace

ByteBuffer NewByteBuffer(long long capacity) {
    const std::size_t size = capacity < 1 ? kDefaultByteBufferCapacity : static_cast<std::size_t>(capacity);
    ByteBuffer buffer;
    buffer.data = ZeroedBlock(size);
    // On failure the capacity stays 0, so the first append finds no room and grows.
    if (buffer.data) buffer.capacity = size;
    return buffer;
}

int GrowByteBuffer(ByteBuffer& buffer, std::size_t extra) {
    constexpr std::size_t kLargest = std::numeric_limits<std::size_t>::max() / 2;
    // Halving the largest size keeps `(extra + length) * 2` from overflowing; `min` stops `cap -
    // length` from wrapping when length is above cap.
    if (extra > kLargest - buffer.length || extra > buffer.cap - std::min(buffer.cap, buffer.length)) return 0;
    // Example: length 4000, extra 200, no cap gives 8400.
    const std::size_t capacity = std::min((extra + buffer.length) * 2, buffer.cap);
    // Only when extra and length are both 0; nothing needs room.
    if (capacity == 0) return 1;
    auto block = ZeroedBlock(capacity);
    if (!block) return 0;
    // Only the bytes held need to move: the rest of the old block is zero, and
    // copying them alone stays inside the new block even when it is smaller.
    if (buffer.length) std::memcpy(block.get(), buffer.data.get(), buffer.length);
    buffer.data = std::move(block);
    buffer.capacity = capacity;
    return 1;
}

int AppendToByteBuffer(ByteBuffer& buffer, const void* source, std::size_t count) {
    if (count == 0) return 1;
    if (!source || count > buffer.cap - std::min(buffer.cap, buffer.length)) return 0;
    // Example: capacity 4096, length 4000, count 200 grows to 8400; count 96 fits without growing.
    if (count > buffer.capacity - buffer.length && !GrowByteBuffer(buffer, count)) return 0;
    std::memcpy(buffer.data.get() + buffer.length, source, count);
    buffer.length += count;
    return 1;
}

std::size_t ReadFromByteBuffer(ByteBuffer& buffer, void* destination, std::size_t count) {
    if (buffer.readPosition >= buffer.length || !destination) return 0;
    const std::size_t remaining = buffer.length - buffer.readPosition;
    const std::size_t taken = count < remaining ? count : remaining;
    std::memcpy(destination, buffer.data.get() + buffer.readPosition, taken);
    buffer.readPosition += taken;
    return taken;
}

void ClearByteBuffer(ByteBuffer& buffer) {
    // Keeps the zero-past-length invariant that GrowByteBuffer relies on.
    if (buffer.length) std::memset(buffer.data.get(), 0, buffer.length);
    buffer.length = 0;
    buffer.readPosition = 0;
}

}  // namespace qinglan
