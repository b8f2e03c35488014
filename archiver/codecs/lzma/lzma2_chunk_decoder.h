// An LZMA2 decoder of this library's own, fed one whole chunk at a time.
// Decoding is what an extraction's threads spend their time on: a decoder
// that sees a chunk's packed bytes all at once needs no checks for input
// running out inside its loop, and literals are decoded without branches on
// their bits (see LiteralBit); on the blocks of a real package it takes
// about four fifths of liblzma's time.
//
// Its output goes into its dictionary, a ring of at least 2 MiB (the most a
// chunk unpacks to), where the caller takes it after each chunk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/lzma/lzma2_block_walk.h"
#include "codecs/lzma/lzma_symbols.h"
#include "common/checked_array.h"

namespace archiver {

class Lzma2ChunkDecoder {
public:
    // Bytes past a chunk's packed data that DecodeChunk may read (and then
    // refuses the chunk): the caller's input must have them readable. One
    // symbol's reads at most, and the last normalisation.
    static constexpr size_t kInputPadding = 64;

    // The memory of the ring that holds a dictionary of this size.
    static std::uint64_t RingSize(std::uint64_t dictionarySize);
    // How far back a match may reach with a dictionary of this size: the
    // ring, which is at least 2 MiB, less the bytes it keeps in reserve.
    static std::uint64_t Reach(std::uint64_t dictionarySize);
    // A dictionary of `dictionarySize` bytes (at least 2 MiB). False when
    // the memory is refused. A decoder set up before with the same size
    // keeps its memory.
    [[nodiscard]] bool Allocate(std::uint64_t dictionarySize);
    // Gives the dictionary's memory back; Allocate takes it again.
    void Release();
    // A new stream follows: its first chunk must reset the dictionary.
    void Start();

    // Decodes one chunk (not the end mark) whose `chunk.packed` data bytes
    // start at `data`. False when the chunk is damaged or cannot come where
    // it does; the decoder then wants Start again.
    [[nodiscard]] bool DecodeChunk(const Lzma2Chunk& chunk, const std::uint8_t* data);

    // The last chunk's output, in the dictionary: one piece, or two where it
    // wraps around the ring's end.
    const std::uint8_t* OutputFirst() const { return ring_.data() + outputStart_; }
    size_t OutputFirstSize() const { return outputFirstSize_; }
    const std::uint8_t* OutputSecond() const { return ring_.data(); }
    size_t OutputSecondSize() const { return outputSecondSize_; }

private:
    void ResetState();
    bool SetProperties(std::uint8_t properties);
    bool DecodeLzma(const Lzma2Chunk& chunk, const std::uint8_t* data);
    void CopyStored(const std::uint8_t* data, size_t size);
    void NoteOutput(size_t start, size_t size);

    CheckedArray<std::uint8_t> ring_;  // ringSize_ bytes, then room for copies that run over its end
    size_t ringSize_ = 0;
    size_t pos_ = 0;            // where the next byte goes
    std::uint64_t filled_ = 0;  // bytes decoded since the dictionary was reset
    bool needDictionaryReset_ = true, needProperties_ = true, needStateReset_ = true;
    lzma::Properties properties_;
    std::uint32_t state_ = 0, rep0_ = 0, rep1_ = 0, rep2_ = 0, rep3_ = 0;
    CheckedArray<std::uint16_t> probabilities_;
    size_t outputStart_ = 0, outputFirstSize_ = 0, outputSecondSize_ = 0;
};

}  // namespace archiver
