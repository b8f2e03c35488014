// A whole LZMA stream (7z's LZMA coder, a zip entry's LZMA data) decoded from
// its start with this library's own decoder and handed out as a source a run
// at a time: for the streams liblzma will not take, whose literal coders are
// chosen by more than four bits (lc + lp up to 12; liblzma, like LZMA2,
// allows 4). Their literal probabilities take 0x300 << (lc + lp) entries,
// 6 MiB at the most.
//
// It ends as 7-Zip's LZMA decoder ends a stream of known size: after
// exactly that many bytes, where the range coder is finished (its code is
// zero) or an end mark follows. An end mark before that, a match that runs
// past it or reaches back before the data's start or further than the
// dictionary, or input that runs out, is damage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/byte_source.h"
#include "codecs/lzma/lzma_symbols.h"
#include "common/checked_array.h"

namespace archiver {

class LzmaStream final : public ByteSource {
public:
    // The memory a stream with this dictionary and these properties takes.
    static std::uint64_t Memory(std::uint64_t dictionary, const lzma::Properties& properties);

    // A dictionary of `dictionary` bytes (matches reach no further back than
    // that), the probabilities the properties need and the input buffer;
    // false when the memory is refused. A stream set up before keeps its
    // ring when the size is the same, and its probabilities when they are
    // as many or more.
    [[nodiscard]] bool Allocate(std::uint64_t dictionary, const lzma::Properties& properties);
    // Decodes what `input` gives to `unpackSize` bytes.
    void Begin(ByteSource& input, std::uint64_t unpackSize);

    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override;

    // True once the stream ended whole after exactly `unpackSize` bytes.
    bool EndedWhole() const { return state_ == State::Ended; }

private:
    enum class State { Starting, Decoding, Ended, Damaged };
    void Refill();
    void RefillIfLow();
    const std::uint8_t* InputLimit() const;
    bool Start();
    bool DecodeStep(size_t& made);
    bool Finish();

    CheckedArray<std::uint8_t> ring_;
    CheckedArray<std::uint16_t> probabilities_;
    CheckedArray<std::uint8_t> input_;  // the input being read, then room for one symbol's reads past it
    ByteSource* source_ = nullptr;
    const std::uint8_t *runAt_ = nullptr, *runEnd_ = nullptr;  // what the source gave that is not in input_ yet
    size_t inputEnd_ = 0;                                      // bytes of input_ that hold input
    bool sourceEnded_ = false;
    lzma::RangeDecoder rc_{};
    lzma::SymbolState symbols_{};
    lzma::Properties properties_;
    std::uint64_t unpackSize_ = 0, produced_ = 0;
    State state_ = State::Damaged;
    bool allocated_ = false;
    size_t outputStart_ = 0, secondSize_ = 0;  // the latest output, when it wrapped around the ring's end
};

}  // namespace archiver
