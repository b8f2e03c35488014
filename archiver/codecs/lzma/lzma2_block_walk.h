// The independent blocks of an LZMA2 stream. A stream made by a
// multi-threaded encoder is cut into blocks that each begin by resetting the
// dictionary, so each can be decoded on its own. Every chunk header states
// its packed and unpacked size, so the blocks are found by walking the chunk
// headers, without decoding anything.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace archiver {

// One chunk's header.
struct Lzma2Chunk {
    std::uint8_t control = 0;
    std::uint8_t headerSize = 1;  // 1 (the end mark), 3 (stored) or 5 to 6 (LZMA)
    std::uint8_t properties = 0;  // of an LZMA chunk that sets them
    std::uint32_t unpacked = 0;   // bytes it decodes to
    std::uint32_t packed = 0;     // bytes of data after its header

    bool IsEnd() const { return control == 0x00; }
    bool IsStored() const { return control == 0x01 || control == 0x02; }
    bool ResetsDictionary() const { return control == 0x01 || control >= 0xE0; }
    bool SetsProperties() const { return control >= 0xC0; }  // and resets the state
    bool ResetsState() const { return control >= 0xA0; }
    std::uint64_t Length() const { return headerSize + std::uint64_t{packed}; }
};

// Reads the chunk header at `bytes`, of which `available` can be read.
// False for an invalid control byte or a header cut short.
[[nodiscard]] bool ParseLzma2Chunk(const std::uint8_t* bytes, size_t available, Lzma2Chunk& chunk);

// Where blocks begin, a rule that the walk and the threads that decode share:
// at a chunk that resets the dictionary, once the block before holds
// `minimum` unpacked bytes (tiny blocks are not worth a thread of their own).
inline bool BeginsBlock(const Lzma2Chunk& chunk, std::uint64_t unpackedInBlock, std::uint64_t minimum) {
    return chunk.ResetsDictionary() && unpackedInBlock >= minimum;
}

struct Lzma2BlockStart {
    std::uint64_t packOffset;  // from the start of the stream
    std::uint64_t unpackOffset;
};

enum class Lzma2Walk { Ok, Damaged, Stopped };

// Walks the chunk headers of the LZMA2 stream stored at [offset, offset +
// size) of `fd`, and hands the start of each block to `found` as soon as it
// comes, so that it can be decoded while the walk goes on. Damaged when the
// stream contradicts itself: an invalid chunk, a first chunk that does not
// reset the dictionary, a stream that runs past its size or unpacks to
// another size than `unpackSize` (blocks handed on before that shows stay
// handed on). Stopped once `stop` is set or `found` answers false.
[[nodiscard]] Lzma2Walk FindLzma2Blocks(int fd, std::uint64_t offset, std::uint64_t size, std::uint64_t unpackSize,
                                        std::uint64_t minimum, const std::function<bool(const Lzma2BlockStart&)>& found,
                                        const std::atomic<bool>& stop);

}  // namespace archiver
