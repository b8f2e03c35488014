// Decodes one block of an LZMA2 stream, chunk by chunk, from where it begins
// to where the next begins (or the stream ends): the thread finds the
// block's end itself, so that it can start before the walk of the stream
// has got there. Chunks that store their data are passed on as they lie,
// without the decoder, as long as no LZMA chunk needs them in its
// dictionary (a block of incompressible data then costs one copy).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "codecs/lzma/lzma2_chunk_decoder.h"
#include "common/checked_array.h"

namespace archiver {

// Where a block's output goes, in order: the decoder copies into the room
// it is given.
class BlockOutput {
public:
    // Room for more output, `room` bytes of it (at least one).
    virtual std::uint8_t* Room(size_t& room) = 0;
    // The first `size` bytes of the latest room now hold output.
    virtual void Filled(size_t size) = 0;

protected:
    ~BlockOutput() = default;
};

// Copies `size` bytes into the output, room by room.
void CopyToOutput(const std::uint8_t* data, size_t size, BlockOutput& output);

class Lzma2BlockDecoder {
public:
    // Its input buffer and the decoder's dictionary (the same size for every
    // block keeps the memory); false when the memory is refused.
    [[nodiscard]] bool Allocate(std::uint64_t dictionary);
    // Gives the dictionary's memory back while the thread does other work.
    void Release() { decoder_.Release(); }

    enum class Result { Whole, Damaged, Stopped };
    struct Block {
        int fd;
        std::uint64_t offset;      // where it begins in the file
        std::uint64_t most;        // bytes of the stream from there to its end
        std::uint64_t minimum;     // where the next block begins (BeginsBlock)
        std::uint64_t unpackMost;  // bytes the stream unpacks to from there
    };
    // Decodes the block into `output`; `unpacked` gets its size.
    [[nodiscard]] Result Decode(const Block& block, BlockOutput& output, std::uint64_t& unpacked,
                                const std::atomic<bool>& stop);

private:
    bool Replay(const Block& block, std::uint64_t size);

    Lzma2ChunkDecoder decoder_;
    CheckedArray<std::uint8_t> input_;   // the chunks being read, then the decoder's padding
    CheckedArray<std::uint8_t> replay_;  // the same, for Replay
};

}  // namespace archiver
