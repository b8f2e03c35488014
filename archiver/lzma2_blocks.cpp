#include "lzma2_blocks.h"

#include <algorithm>

#include "positioned_io.h"

namespace archiver {
namespace {

// How often the walk looks at the stop flag.
constexpr std::uint64_t kStopCheckEvery = 1024;

// Reads chunk headers through a small window: chunks of real streams lie up
// to 64 KiB apart, and the bytes between them are not needed, while a
// stream of tiny chunks is walked a window at a time.
class HeaderWindow {
public:
    HeaderWindow(int fd, std::uint64_t offset, std::uint64_t size) : fd_(fd), offset_(offset), size_(size) {}

    // The bytes [at, at + count) of the stream, or null past its end.
    const unsigned char* At(std::uint64_t at, unsigned count) {
        if (at > size_ || count > size_ - at) return nullptr;
        if (at < start_ || at + count > start_ + filled_) {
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

struct Chunk {
    std::uint64_t unpacked = 0, length = 0;  // length: header and data
    bool resetsDictionary = false;
    bool needsProperties = false;  // an LZMA chunk that relies on properties set before
    bool coded = false;            // LZMA, not stored
};

// The chunk at `at`; false for an invalid one. Control 0 (the end mark) is
// left to the caller.
bool ReadChunk(HeaderWindow& window, std::uint64_t at, unsigned char control, Chunk& chunk) {
    if (control == 0x01 || control == 0x02) {  // stored, with or without a dictionary reset
        const unsigned char* header = window.At(at, 3);
        if (!header) return false;
        chunk.unpacked = ((std::uint64_t{header[1]} << 8) | header[2]) + 1;
        chunk.length = 3 + chunk.unpacked;
        chunk.resetsDictionary = control == 0x01;
        return true;
    }
    if (control < 0x80) return false;
    // LZMA: bits 5-6 say what the chunk resets.
    const unsigned reset = (control >> 5) & 3;
    const unsigned char* header = window.At(at, reset >= 2 ? 6 : 5);
    if (!header) return false;
    chunk.unpacked = (std::uint64_t{control & 0x1Fu} << 16 | std::uint64_t{header[1]} << 8 | header[2]) + 1;
    chunk.length = (reset >= 2 ? 6 : 5) + ((std::uint64_t{header[3]} << 8) | header[4]) + 1;
    chunk.resetsDictionary = reset == 3;
    chunk.needsProperties = reset < 2;
    chunk.coded = true;
    return true;
}

// The blocks as they are found: a dictionary reset opens a new block unless
// the open one is still small. A block is handed on once the one after it
// is known to stand on its own.
class BlockList {
public:
    BlockList(std::uint64_t minimum, const std::function<bool(const Lzma2Block&)>& found)
        : minimum_(minimum), found_(found) {}

    bool Empty() const { return !haveOpen_; }

    // False when the chunk cannot stand where it is, or the blocks are no
    // longer wanted.
    bool Add(const Chunk& chunk, std::uint64_t at, std::uint64_t unpackedBefore) {
        if (chunk.resetsDictionary) {
            segmentHasProperties_ = false;
            segmentOpenedBlock_ = false;
            if (!haveOpen_ || open_.unpackSize >= minimum_) {
                if (haveOpen_ && !Close()) return false;
                open_ = {at, 0, unpackedBefore, 0, 0, false};
                haveOpen_ = segmentOpenedBlock_ = true;
            }
        } else if (!haveOpen_) {
            return false;  // the stream must begin with a dictionary reset
        }
        if (chunk.coded && segmentOpenedBlock_ && !segmentHasProperties_) {
            // A block whose first LZMA chunk relies on properties set in
            // the block before cannot be decoded alone: it joins that block.
            if (chunk.needsProperties && haveDone_) {
                done_.unpackSize += open_.unpackSize;
                done_.codedSize += open_.codedSize;
                open_ = done_;
                haveDone_ = false;
            } else if (haveDone_ && !HandOnDone()) {
                return false;
            }
        }
        segmentHasProperties_ = segmentHasProperties_ || chunk.coded;
        open_.unpackSize += chunk.unpacked;
        if (chunk.coded) open_.codedSize += chunk.unpacked;
        return true;
    }

    // The end mark at `at`.
    bool End(std::uint64_t at) {
        if (haveDone_ && !HandOnDone()) return false;
        open_.packSize = at + 1 - open_.packOffset;
        open_.holdsEnd = true;
        return found_(open_);
    }

private:
    // The open block is finished: it waits until the next shows whether it
    // must join it.
    bool Close() {
        if (haveDone_ && !HandOnDone()) return false;
        done_ = open_;
        haveDone_ = true;
        return true;
    }
    bool HandOnDone() {
        haveDone_ = false;
        done_.packSize = open_.packOffset - done_.packOffset;
        return found_(done_);
    }

    const std::uint64_t minimum_;
    const std::function<bool(const Lzma2Block&)>& found_;
    Lzma2Block open_{}, done_{};
    bool haveOpen_ = false, haveDone_ = false;
    bool segmentHasProperties_ = false;  // an LZMA chunk came since the last dictionary reset
    bool segmentOpenedBlock_ = false;    // the last dictionary reset opened the open block
};

}  // namespace

Lzma2Walk FindLzma2Blocks(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t unpackSize,
                          std::uint64_t minimum, const std::function<bool(const Lzma2Block&)>& found,
                          const std::atomic<bool>& stop) {
    BlockList list(minimum, found);
    HeaderWindow window(fd, offset, size);
    std::uint64_t at = 0, unpacked = 0;
    for (std::uint64_t walked = 0;; ++walked) {
        if (walked % kStopCheckEvery == 0 && stop.load(std::memory_order_relaxed)) return Lzma2Walk::Stopped;
        const unsigned char* control = window.At(at, 1);
        if (!control) return Lzma2Walk::Damaged;
        if (control[0] == 0x00) {  // the end mark
            if (unpacked != unpackSize) return Lzma2Walk::Damaged;
            if (list.Empty()) return Lzma2Walk::Ok;
            return list.End(at) ? Lzma2Walk::Ok : Lzma2Walk::Stopped;
        }
        Chunk chunk;
        if (!ReadChunk(window, at, control[0], chunk)) return Lzma2Walk::Damaged;
        unpacked += chunk.unpacked;
        at += chunk.length;
        if (at > size || unpacked > unpackSize) return Lzma2Walk::Damaged;
        // Refused before any block: the stream does not begin with a
        // dictionary reset; after: the blocks are no longer wanted.
        if (!list.Add(chunk, at - chunk.length, unpacked - chunk.unpacked))
            return list.Empty() ? Lzma2Walk::Damaged : Lzma2Walk::Stopped;
    }
}

}  // namespace archiver
