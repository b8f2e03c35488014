#include "codecs/lzma/lzma2_block_walk.h"

#include <algorithm>

#include "common/positioned_io.h"

namespace archiver {
namespace {

// How often the walk looks at the stop flag.
constexpr std::uint64_t kStopCheckEvery = 1024;
constexpr unsigned kLongestHeader = 6;

// Reads chunk headers through a small window: chunks of real streams lie up
// to 64 KiB apart, and the bytes between them are not needed, while a
// stream of tiny chunks is walked a window at a time.
class HeaderWindow {
public:
    HeaderWindow(int fd, std::uint64_t offset, std::uint64_t size) : fd_(fd), offset_(offset), size_(size) {}

    // The bytes from `at` on, `available` of them (up to `count`, fewer at
    // the stream's end), or null when none can be read.
    const unsigned char* At(std::uint64_t at, unsigned count, size_t& available) {
        if (at >= size_) return nullptr;
        available = static_cast<size_t>(std::min<std::uint64_t>(count, size_ - at));
        if (at < start_ || at + available > start_ + filled_) {
            start_ = at;
            filled_ = 0;
            const std::uint64_t want = std::min<std::uint64_t>(sizeof window_, size_ - at);
            if (!ReadAt(fd_, window_, want, offset_ + at)) return nullptr;
            filled_ = want;
        }
        return window_ + (at - start_);
    }

private:
    int fd_;
    std::uint64_t offset_, size_;
    std::uint64_t start_ = 0, filled_ = 0;
    unsigned char window_[512];
};

}  // namespace

bool ParseLzma2Chunk(const std::uint8_t* bytes, size_t available, Lzma2Chunk& chunk) {
    if (available < 1) return false;
    chunk = Lzma2Chunk{};
    chunk.control = bytes[0];
    if (chunk.IsEnd()) return true;
    if (chunk.IsStored()) {
        if (available < 3) return false;
        chunk.headerSize = 3;
        chunk.unpacked = chunk.packed = ((std::uint32_t{bytes[1]} << 8) | bytes[2]) + 1;
        return true;
    }
    if (chunk.control < 0x80) return false;
    // LZMA: bits 5-6 say what the chunk resets; from 2 on it sets properties too.
    chunk.headerSize = chunk.SetsProperties() ? 6 : 5;
    if (available < chunk.headerSize) return false;
    chunk.unpacked = ((std::uint32_t{chunk.control} & 0x1F) << 16 | std::uint32_t{bytes[1]} << 8 | bytes[2]) + 1;
    chunk.packed = ((std::uint32_t{bytes[3]} << 8) | bytes[4]) + 1;
    if (chunk.SetsProperties()) chunk.properties = bytes[5];
    return true;
}

Lzma2Walk FindLzma2Blocks(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t unpackSize,
                          std::uint64_t minimum, const std::function<bool(const Lzma2BlockStart&)>& found,
                          const std::atomic<bool>& stop) {
    HeaderWindow window(fd, offset, size);
    std::uint64_t at = 0, unpacked = 0, inBlock = 0;
    for (std::uint64_t walked = 0;; ++walked) {
        if (walked % kStopCheckEvery == 0 && stop.load(std::memory_order_relaxed)) return Lzma2Walk::Stopped;
        size_t available = 0;
        const unsigned char* header = window.At(at, kLongestHeader, available);
        Lzma2Chunk chunk;
        if (!header || !ParseLzma2Chunk(header, available, chunk)) return Lzma2Walk::Damaged;
        if (chunk.IsEnd()) return unpacked == unpackSize ? Lzma2Walk::Ok : Lzma2Walk::Damaged;
        if (walked == 0 && !chunk.ResetsDictionary()) return Lzma2Walk::Damaged;
        if (walked == 0 || BeginsBlock(chunk, inBlock, minimum)) {
            if (!found({at, unpacked})) return Lzma2Walk::Stopped;
            inBlock = 0;
        }
        inBlock += chunk.unpacked;
        unpacked += chunk.unpacked;
        at += chunk.Length();
        if (at > size || unpacked > unpackSize) return Lzma2Walk::Damaged;
    }
}

}  // namespace archiver
