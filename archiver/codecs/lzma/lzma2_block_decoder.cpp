/*
 * Decodes one LZMA2 block chunk by chunk from a file through PackReader, ending at the end mark or
 * at the first later chunk that BeginsBlock accepts. Stored chunks that come before any LZMA chunk
 * go straight to the BlockOutput. When the first other chunk arrives, Replay feeds those stored
 * chunks through the chunk decoder so its dictionary holds them; from then on every chunk goes
 * through the decoder.
 */
#include "codecs/lzma/lzma2_block_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/lzma/lzma2_block_walk.h"
#include "codecs/pack_reader.h"

namespace archiver {
namespace {

constexpr size_t kInput = 256u << 10;  // holds the largest chunk (64 KiB and its header) many times
constexpr unsigned kLongestHeader = 6;
static_assert(kInput >= kLongestHeader + (64u << 10), "the input holds the largest chunk whole");
// A stored chunk's 3-byte header plus its largest payload, 64 KiB.
constexpr size_t kLongestStored = 3 + (64u << 10);

}  // namespace

void CopyToOutput(const std::uint8_t* data, size_t size, BlockOutput& output) {
    while (size > 0) {
        size_t room = 0;
        // Room gives at least one byte, so each pass makes progress.
        std::uint8_t* to = output.Room(room);
        const size_t take = std::min(room, size);
        std::memcpy(to, data, take);
        output.Filled(take);
        data += take;
        size -= take;
    }
}

bool Lzma2BlockDecoder::Allocate(std::uint64_t dictionary) {
    // The input buffer is allocated once and kept; only the decoder's dictionary is asked for each
    // time.
    return (!input_.empty() || input_.AllocateUnfilled(kInput + Lzma2ChunkDecoder::kInputPadding)) &&
           decoder_.Allocate(dictionary);
}

// The stored chunks at the block's start were passed on without the
// decoder; an LZMA chunk after them may copy from them, so the decoder takes
// them now, its output unused.
bool Lzma2BlockDecoder::Replay(const Block& block, std::uint64_t size) {
    if (replay_.empty() && !replay_.AllocateUnfilled(kLongestStored + Lzma2ChunkDecoder::kInputPadding)) return false;
    PackReader reader(replay_, Lzma2ChunkDecoder::kInputPadding);
    // Reads again, from the block's start, the `size` bytes already passed on, which must all be
    // stored chunks.
    reader.Begin(block.fd, block.offset, size);
    while (reader.Left() > 0) {
        size_t available = 0;
        const std::uint8_t* bytes = reader.Peek(kLongestStored, available);
        Lzma2Chunk chunk;
        if (!bytes || !ParseLzma2Chunk(bytes, available, chunk) || !chunk.IsStored() || available < chunk.Length() ||
            !decoder_.DecodeChunk(chunk, bytes + chunk.headerSize))
            return false;
        reader.Take(static_cast<size_t>(chunk.Length()));
    }
    return true;
}

Lzma2BlockDecoder::Result Lzma2BlockDecoder::Decode(const Block& block, BlockOutput& output, std::uint64_t& unpacked,
                                                    const std::atomic<bool>& stop) {
    unpacked = 0;
    decoder_.Start();
    PackReader reader(input_, Lzma2ChunkDecoder::kInputPadding);
    reader.Begin(block.fd, block.offset, block.most);
    std::uint64_t passedOn = 0;  // bytes of stored chunks at the block's start that the decoder has not had
    for (bool first = true;; first = false) {
        if (stop.load(std::memory_order_relaxed)) return Result::Stopped;
        size_t available = 0;
        const std::uint8_t* bytes = reader.Peek(kLongestHeader, available);
        Lzma2Chunk chunk;
        if (!bytes || !ParseLzma2Chunk(bytes, available, chunk)) return Result::Damaged;
        // The stream's end, or the next block's start, ends the block.
        if (chunk.IsEnd() || (!first && BeginsBlock(chunk, unpacked, block.minimum))) return Result::Whole;
        // A block must start by resetting the dictionary, since it is decoded without the chunks
        // before it.
        if (first && !chunk.ResetsDictionary()) return Result::Damaged;
        const size_t length = static_cast<size_t>(chunk.Length());
        bytes = reader.Peek(length, available);
        // The chunk must lie whole in what was read and must not unpack past the stream's
        // remaining output.
        if (!bytes || available < length || chunk.unpacked > block.unpackMost - unpacked) return Result::Damaged;
        // passedOn equals unpacked only while every chunk so far was stored.
        if (chunk.IsStored() && passedOn == unpacked) {
            CopyToOutput(bytes + chunk.headerSize, chunk.unpacked, output);
            passedOn += chunk.unpacked;
        } else {
            // block.most - reader.Left() is the bytes taken so far, all of them stored chunks.
            // Once this chunk adds at least one byte to unpacked, the condition never holds again,
            // so Replay runs at most once per block.
            if (passedOn > 0 && passedOn == unpacked && !Replay(block, block.most - reader.Left()))
                return Result::Damaged;
            if (!decoder_.DecodeChunk(chunk, bytes + chunk.headerSize)) return Result::Damaged;
            // The decoder's output may come in two pieces; both are copied, in order.
            CopyToOutput(decoder_.OutputFirst(), decoder_.OutputFirstSize(), output);
            CopyToOutput(decoder_.OutputSecond(), decoder_.OutputSecondSize(), output);
        }
        reader.Take(length);
        unpacked += chunk.unpacked;
    }
}

}  // namespace archiver
