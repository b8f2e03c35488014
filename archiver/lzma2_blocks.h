// The independent blocks of an LZMA2 stream. A stream made by a
// multi-threaded encoder is cut into blocks that each begin by resetting the
// dictionary, so each can be decoded on its own. Every chunk header states
// its packed and unpacked size, so the blocks are found by walking the chunk
// headers, without decoding anything.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace archiver {

struct Lzma2Block {
    std::uint64_t packOffset;  // from the start of the stream
    std::uint64_t packSize;
    std::uint64_t unpackOffset;
    std::uint64_t unpackSize;
    std::uint64_t codedSize;  // of unpackSize, the bytes LZMA chunks produce (the rest is stored)
    bool holdsEnd;            // the stream's end mark is part of the block
};

enum class Lzma2Walk { Ok, Damaged, Stopped };

// Walks the chunk headers of the LZMA2 stream stored at [offset, offset +
// size) of `fd`, and hands each block to `found` as soon as its extent is
// known, in stream order; neighbouring blocks are joined until each holds
// `minimum` unpacked bytes at least (tiny blocks are not worth a thread of
// their own). Damaged when the stream contradicts itself: an invalid chunk,
// a first chunk that does not reset the dictionary, a stream that runs past
// its size or unpacks to another size than `unpackSize` (blocks handed on
// before that shows stay handed on). Stopped once `stop` is set or `found`
// answers false.
[[nodiscard]] Lzma2Walk FindLzma2Blocks(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t unpackSize,
                                        std::uint64_t minimum, const std::function<bool(const Lzma2Block&)>& found,
                                        const std::atomic<bool>& stop);

}  // namespace archiver
