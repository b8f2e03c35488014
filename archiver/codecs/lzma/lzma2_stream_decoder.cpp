/*
 * Decodes an LZMA2 stream chunk by chunk from a PackReader. Each Next peeks at a chunk's header,
 * then at its whole length, passes the data to the chunk decoder, and hands out the output from
 * the ring in one or two pieces. Allocate comes before Begin, and Begin resets the decoder and the
 * counts. Decoding stops at the end mark, or at the first failing chunk, which marks the stream
 * damaged.
 */
#include "codecs/lzma/lzma2_stream_decoder.h"

#include "codecs/lzma/lzma2_block_walk.h"

namespace archiver {
namespace {

constexpr size_t kInput = 256u << 10;  // holds the largest chunk (64 KiB and its header) many times
constexpr unsigned kLongestHeader = 6;
static_assert(kInput >= kLongestHeader + (64u << 10), "the input holds the largest chunk whole");
// The decoder's probabilities and state beside its ring.
constexpr std::uint64_t kDecoderState = 64u << 10;

}  // namespace

std::uint64_t Lzma2Stream::Memory(std::uint64_t dictionary) {
    return Lzma2ChunkDecoder::RingSize(dictionary) + kDecoderState + kInput + Lzma2ChunkDecoder::kInputPadding;
}

bool Lzma2Stream::Allocate(std::uint64_t dictionary) {
    return (!input_.empty() || input_.AllocateUnfilled(kInput + Lzma2ChunkDecoder::kInputPadding)) &&
           decoder_.Allocate(dictionary);
}

void Lzma2Stream::Begin(int fd, std::uint64_t offset, std::uint64_t packSize, std::uint64_t unpackSize) {
    decoder_.Start();
    reader_.Begin(fd, offset, packSize);
    produced_ = 0;
    unpackSize_ = unpackSize;
    state_ = State::Decoding;
    secondPending_ = false;
}

bool Lzma2Stream::DecodeNextChunk() {
    size_t available = 0;
    // ParseLzma2Chunk refuses a header cut short by the end of the input.
    const std::uint8_t* bytes = reader_.Peek(kLongestHeader, available);
    Lzma2Chunk chunk;
    if (!bytes || !ParseLzma2Chunk(bytes, available, chunk)) return false;
    if (chunk.IsEnd()) {
        state_ = State::Ended;
        return false;
    }
    const size_t length = static_cast<size_t>(chunk.Length());
    bytes = reader_.Peek(length, available);
    // produced_ never exceeds unpackSize_, so the subtraction cannot wrap. A chunk that would
    // unpack past the stated size is refused.
    if (!bytes || available < length || chunk.unpacked > unpackSize_ - produced_ ||
        !decoder_.DecodeChunk(chunk, bytes + chunk.headerSize))
        return false;
    // The chunk is taken only after it decoded, so a failure leaves it unread.
    reader_.Take(length);
    produced_ += chunk.unpacked;
    return true;
}

bool Lzma2Stream::Next(const std::uint8_t*& begin, const std::uint8_t*& end) {
    // A wrapped output's second piece goes out before the next chunk is decoded, since decoding
    // overwrites the ring.
    if (secondPending_) {
        secondPending_ = false;
        begin = decoder_.OutputSecond();
        end = begin + decoder_.OutputSecondSize();
        return true;
    }
    if (state_ != State::Decoding) return false;
    if (!DecodeNextChunk()) {
        // The end mark has already set Ended. Any other failure is damage.
        if (state_ == State::Decoding) state_ = State::Damaged;
        return false;
    }
    secondPending_ = decoder_.OutputSecondSize() > 0;
    begin = decoder_.OutputFirst();
    end = begin + decoder_.OutputFirstSize();
    return true;
}

}  // namespace archiver
