// A whole LZMA2 stream decoded from its start to its end mark with this
// library's own decoder, handed out as a source a chunk at a time: for the
// folders that cannot be cut into blocks (a filter reads the stream after
// it), whose one thread then still decodes at the own decoder's speed.
#pragma once

#include <cstdint>

#include "codecs/byte_source.h"
#include "codecs/lzma/lzma2_chunk_decoder.h"
#include "codecs/pack_reader.h"
#include "common/checked_array.h"

namespace archiver {

class Lzma2Stream final : public ByteSource {
public:
    // The memory a stream with this dictionary takes.
    static std::uint64_t Memory(std::uint64_t dictionary);

    // Its input buffer and a dictionary of `dictionary` bytes; false when
    // the memory is refused.
    [[nodiscard]] bool Allocate(std::uint64_t dictionary);
    // The stream lies at [offset, offset + packSize) of `fd` and decodes to
    // `unpackSize` bytes.
    void Begin(int fd, std::uint64_t offset, std::uint64_t packSize, std::uint64_t unpackSize);

    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override;

    // True once the end mark came after exactly `unpackSize` bytes.
    bool EndedWhole() const { return state_ == State::Ended && produced_ == unpackSize_; }

private:
    enum class State { Decoding, Ended, Damaged };
    bool DecodeNextChunk();

    Lzma2ChunkDecoder decoder_;
    CheckedArray<std::uint8_t> input_;  // the chunks being read, then the decoder's padding
    PackReader reader_{input_, Lzma2ChunkDecoder::kInputPadding};
    std::uint64_t produced_ = 0, unpackSize_ = 0;
    State state_ = State::Damaged;
    bool secondPending_ = false;  // the latest chunk's output wrapped around the ring
};

}  // namespace archiver
