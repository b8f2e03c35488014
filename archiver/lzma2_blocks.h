// The independent blocks of an LZMA2 stream. A stream made by a
// multi-threaded encoder is cut into blocks that each begin by resetting the
// dictionary, so each can be decoded on its own. Every chunk header states
// its packed and unpacked size, so the blocks are found by walking the chunk
// headers, without decoding anything.
#pragma once

#include <cstdint>
#include <vector>

namespace archiver {

struct Lzma2Block {
    std::uint64_t packOffset;  // from the start of the stream
    std::uint64_t packSize;
    std::uint64_t unpackOffset;
    std::uint64_t unpackSize;
    std::uint64_t codedSize;  // of unpackSize, the bytes LZMA chunks produce (the rest is stored)
    bool holdsEnd;            // the stream's end mark is part of the block
};

// Walks the chunk headers of the LZMA2 stream stored at [offset, offset +
// size) of `fd`. False when the stream contradicts itself: an invalid chunk,
// a first chunk that does not reset the dictionary, a stream that runs past
// its size or unpacks to another size than `unpackSize`.
bool FindLzma2Blocks(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t unpackSize,
                     std::vector<Lzma2Block>& blocks);

// Joins neighbouring blocks until each holds at least `minimum` unpacked bytes
// (where there are enough): tiny blocks are not worth a thread of their own.
void JoinSmallBlocks(std::vector<Lzma2Block>& blocks, std::uint64_t minimum);

}  // namespace archiver
