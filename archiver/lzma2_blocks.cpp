#include "lzma2_blocks.h"

#include <algorithm>

#include "positioned_io.h"

namespace archiver {
namespace {

// Reads chunk headers: one small read per chunk, since chunks lie up to
// 64 KiB apart and the bytes between them are not needed.
class HeaderReader {
public:
    HeaderReader(int fd, std::uint64_t offset, std::uint64_t size) : fd_(fd), offset_(offset), size_(size) {}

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
    unsigned char window_[16];
};

}  // namespace

bool FindLzma2Blocks(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t unpackSize,
                     std::vector<Lzma2Block>& blocks) {
    blocks.clear();
    HeaderReader reader(fd, offset, size);
    std::uint64_t at = 0, unpacked = 0;
    bool propertiesSeen = false;  // in the block being walked
    for (;;) {
        const unsigned char* control = reader.At(at, 1);
        if (!control) return false;
        const unsigned char c = control[0];
        if (c == 0x00) {  // the end mark
            if (blocks.empty()) return unpackSize == 0;
            blocks.back().packSize = at + 1 - blocks.back().packOffset;
            blocks.back().holdsEnd = true;
            break;
        }
        std::uint64_t chunkUnpacked = 0, chunkLength = 0;
        bool resetsDictionary = false, needsProperties = false, setsProperties = false;
        if (c == 0x01 || c == 0x02) {  // stored chunk, with or without a dictionary reset
            const unsigned char* header = reader.At(at, 3);
            if (!header) return false;
            chunkUnpacked = ((std::uint64_t{header[1]} << 8) | header[2]) + 1;
            chunkLength = 3 + chunkUnpacked;
            resetsDictionary = c == 0x01;
        } else if (c >= 0x80) {  // LZMA chunk: bits 5-6 say what it resets
            const unsigned reset = (c >> 5) & 3;
            const unsigned char* header = reader.At(at, reset >= 2 ? 6 : 5);
            if (!header) return false;
            chunkUnpacked = (std::uint64_t{c & 0x1Fu} << 16 | std::uint64_t{header[1]} << 8 | header[2]) + 1;
            const std::uint64_t packed = ((std::uint64_t{header[3]} << 8) | header[4]) + 1;
            chunkLength = (reset >= 2 ? 6 : 5) + packed;
            resetsDictionary = reset == 3;
            setsProperties = reset >= 2;
            needsProperties = !setsProperties;
        } else {
            return false;
        }
        if (blocks.empty() && !resetsDictionary) return false;
        if (resetsDictionary) {
            blocks.push_back({at, 0, unpacked, 0, 0, false});
            propertiesSeen = false;
        }
        // A block whose first LZMA chunk relies on properties set in an
        // earlier block cannot be decoded alone: it joins the block before.
        if (needsProperties && !propertiesSeen && blocks.size() > 1) {
            const Lzma2Block tail = blocks.back();
            blocks.pop_back();
            blocks.back().unpackSize += tail.unpackSize;
            blocks.back().codedSize += tail.codedSize;
        }
        propertiesSeen = propertiesSeen || setsProperties || needsProperties;
        blocks.back().unpackSize += chunkUnpacked;
        if (c >= 0x80) blocks.back().codedSize += chunkUnpacked;
        unpacked += chunkUnpacked;
        at += chunkLength;
        if (at > size) return false;
    }
    if (unpacked != unpackSize) return false;
    for (size_t i = 0; i + 1 < blocks.size(); ++i) blocks[i].packSize = blocks[i + 1].packOffset - blocks[i].packOffset;
    return true;
}

void JoinSmallBlocks(std::vector<Lzma2Block>& blocks, std::uint64_t minimum) {
    std::vector<Lzma2Block> joined;
    for (const Lzma2Block& block : blocks) {
        if (!joined.empty() && joined.back().unpackSize < minimum) {
            Lzma2Block& last = joined.back();
            last.packSize = block.packOffset + block.packSize - last.packOffset;
            last.unpackSize += block.unpackSize;
            last.codedSize += block.codedSize;
            last.holdsEnd = block.holdsEnd;
        } else {
            joined.push_back(block);
        }
    }
    blocks.swap(joined);
}

}  // namespace archiver
