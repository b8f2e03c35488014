#include "codecs/lzma/lzma_stream_decoder.h"

#include <algorithm>
#include <cstring>

namespace archiver {
namespace {

using namespace lzma;

// The most output one call of Next decodes (a match may add to it).
constexpr size_t kStep = 256u << 10;
constexpr size_t kInput = 64u << 10;
// Past the input's end the decoder may read one symbol's bytes (and then
// refuses the stream).
constexpr size_t kInputPadding = kMostSymbolReads + 1;
static_assert(kInput > 2 * kInputPadding, "a refill must add more than it keeps");
// The smallest dictionary 7-Zip's decoder uses, whatever the properties say.
constexpr std::uint64_t kLeastDictionary = 4096;

// The ring: the dictionary, and room for one call's output whole, which
// goes on past its step to the end of a match at most.
std::uint64_t RingSize(std::uint64_t dictionary) {
    return std::max<std::uint64_t>(std::max(dictionary, kLeastDictionary), kStep) + kMatchMaxLength + kRingReserve;
}

}  // namespace

std::uint64_t LzmaStream::Memory(std::uint64_t dictionary, const Properties& properties) {
    return RingSize(dictionary) + kRingOverrun + Probabilities(properties.lc + properties.lp) * 2 + kInput +
           kInputPadding;
}

bool LzmaStream::Allocate(std::uint64_t dictionary, const Properties& properties) {
    state_ = State::Damaged;
    allocated_ = false;
    const std::uint64_t ring = RingSize(dictionary);
    const size_t probabilities = Probabilities(properties.lc + properties.lp);
    if (ring + kRingOverrun != ring_.size() && !ring_.AllocateUnfilled(ring + kRingOverrun)) return false;
    if (probabilities > probabilities_.size() && !probabilities_.AllocateUnfilled(probabilities)) return false;
    if (input_.empty() && !input_.AllocateUnfilled(kInput + kInputPadding)) return false;
    properties_ = properties;
    symbols_.ring = ring_.data();
    symbols_.ringSize = static_cast<size_t>(ring);
    symbols_.reach = std::max(dictionary, kLeastDictionary);
    allocated_ = true;
    return true;
}

void LzmaStream::Begin(ByteSource& input, std::uint64_t unpackSize) {
    ResetProbabilities(probabilities_.data(), Probabilities(properties_.lc + properties_.lp));
    symbols_.pos = 0;
    symbols_.filled = 0;
    symbols_.state = symbols_.rep0 = symbols_.rep1 = symbols_.rep2 = symbols_.rep3 = 0;
    source_ = &input;
    runAt_ = runEnd_ = nullptr;
    inputEnd_ = 0;
    sourceEnded_ = false;
    rc_ = {0xFFFFFFFFu, 0, input_.data()};
    unpackSize_ = unpackSize;
    produced_ = 0;
    secondSize_ = 0;
    state_ = allocated_ ? State::Starting : State::Damaged;
}

// Moves the input not read yet to the buffer's start and fills the rest
// from the source.
void LzmaStream::Refill() {
    const size_t kept = input_.data() + inputEnd_ - rc_.in;
    std::memmove(input_.data(), rc_.in, kept);
    rc_.in = input_.data();
    inputEnd_ = kept;
    while (inputEnd_ < kInput && !sourceEnded_) {
        if (runAt_ == runEnd_ && !source_->Next(runAt_, runEnd_)) {
            sourceEnded_ = true;
            runAt_ = runEnd_ = nullptr;
            break;
        }
        const size_t take = std::min(static_cast<size_t>(runEnd_ - runAt_), kInput - inputEnd_);
        std::memcpy(input_.data() + inputEnd_, runAt_, take);
        runAt_ += take;
        inputEnd_ += take;
    }
    // What a damaged stream reads past its input is the same every time.
    std::memset(input_.data() + inputEnd_, 0, kInputPadding);
}

// Refills once what is left of the input may not hold one symbol's reads.
void LzmaStream::RefillIfLow() {
    if (!sourceEnded_ && static_cast<size_t>(input_.data() + inputEnd_ - rc_.in) <= kMostSymbolReads) Refill();
}

// Where the decoder may start a symbol: anywhere in the input once it has
// all come (a symbol that reads past it is damage, found at the end), else
// where one symbol's reads still lie in the input.
const std::uint8_t* LzmaStream::InputLimit() const {
    const std::uint8_t* end = input_.data() + inputEnd_;
    return sourceEnded_ ? end : end - kMostSymbolReads;
}

// The range coder's first five bytes: a zero, then its code.
bool LzmaStream::Start() {
    Refill();
    if (inputEnd_ < 5 || input_[0] != 0) return false;
    const std::uint8_t* data = input_.data();
    rc_.code =
        (std::uint32_t{data[1]} << 24) | (std::uint32_t{data[2]} << 16) | (std::uint32_t{data[3]} << 8) | data[4];
    rc_.in = data + 5;
    state_ = State::Decoding;
    return true;
}

// Decodes the next step of output into the ring: `made` bytes.
bool LzmaStream::DecodeStep(size_t& made) {
    // Counted down from at most 2 GiB: a match never reaches that bound
    // unless it is the stream's true end.
    const std::uint32_t left = static_cast<std::uint32_t>(std::min<std::uint64_t>(unpackSize_ - produced_, 1u << 31));
    const std::uint32_t stopAt = left - static_cast<std::uint32_t>(std::min<std::uint64_t>(left, kStep));
    std::uint32_t remaining = left;
    for (;;) {
        RefillIfLow();
        const SymbolsEnd end =
            DecodeSymbols(rc_, InputLimit(), probabilities_.data(), properties_, symbols_, remaining, stopAt);
        if (end == SymbolsEnd::Done) break;
        // An end mark before the stream's size is damage.
        if (end != SymbolsEnd::InputLow || sourceEnded_) return false;
    }
    made = left - remaining;
    return true;
}

// The stream has given its size: the range coder must be finished there,
// or an end mark follow.
bool LzmaStream::Finish() {
    RefillIfLow();
    const std::uint8_t* const inputEnd = input_.data() + inputEnd_;
    rc_.Normalize();
    if (rc_.in > inputEnd) return false;
    if (rc_.code != 0) {
        std::uint32_t left = 1;
        if (DecodeSymbols(rc_, InputLimit(), probabilities_.data(), properties_, symbols_, left, 0) !=
            SymbolsEnd::EndMark)
            return false;
        rc_.Normalize();
        if (rc_.in > inputEnd || rc_.code != 0) return false;
    }
    state_ = State::Ended;
    return true;
}

bool LzmaStream::Next(const std::uint8_t*& begin, const std::uint8_t*& end) {
    if (secondSize_ > 0) {
        begin = ring_.data();
        end = begin + secondSize_;
        secondSize_ = 0;
        return true;
    }
    if (state_ == State::Starting && !Start()) state_ = State::Damaged;
    if (state_ != State::Decoding) return false;
    const size_t start = symbols_.pos;
    size_t made = 0;
    if (produced_ < unpackSize_ && !DecodeStep(made)) {
        state_ = State::Damaged;
        return false;
    }
    produced_ += made;
    if (produced_ == unpackSize_ && !Finish()) {
        state_ = State::Damaged;
        return false;
    }
    if (made == 0) return false;
    const size_t first = std::min(made, symbols_.ringSize - start);
    secondSize_ = made - first;
    begin = ring_.data() + start;
    end = begin + first;
    return true;
}

}  // namespace archiver
