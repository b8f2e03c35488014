#include "codecs/filters/bcj2_decoder.h"

#include <algorithm>

namespace archiver {
namespace {

constexpr std::uint32_t kTopValue = 1u << 24;
constexpr unsigned kModelBits = 11, kMoveBits = 5;
constexpr std::uint16_t kProbabilityStart = (1u << kModelBits) / 2;
constexpr unsigned kJumpModel = 256, kConditionalJumpModel = 257;

// A call (E8), a jump (E9) or a conditional jump (0F 80 to 0F 8F): the
// branches whose targets BCJ2 may have taken out.
bool IsBranch(std::uint8_t previous, std::uint8_t byte) {
    return (byte & 0xFE) == 0xE8 || (previous == 0x0F && (byte & 0xF0) == 0x80);
}

}  // namespace

Bcj2Decoder::Bcj2Decoder(Source& main, Source& call, Source& jump, Source& rangeCoder, std::uint64_t total)
    : main_{main}, call_{call}, jump_{jump}, rangeCoder_{rangeCoder}, left_(total) {
    for (std::uint16_t& probability : probabilities_) probability = kProbabilityStart;
}

bool Bcj2Decoder::StartRangeCoder() {
    started_ = true;
    range_ = 0xFFFFFFFFu;
    code_ = 0;
    for (int i = 0; i < 5; ++i) {
        std::uint8_t byte = 0;
        if (!rangeCoder_.Byte(byte)) return false;
        code_ = (code_ << 8) | byte;
    }
    return true;
}

bool Bcj2Decoder::Bit(std::uint16_t& probability, unsigned& bit) {
    if (range_ < kTopValue) {
        std::uint8_t byte = 0;
        if (!rangeCoder_.Byte(byte)) return false;
        range_ <<= 8;
        code_ = (code_ << 8) | byte;
    }
    const std::uint32_t bound = (range_ >> kModelBits) * probability;
    if (code_ < bound) {
        range_ = bound;
        probability = static_cast<std::uint16_t>(probability + (((1u << kModelBits) - probability) >> kMoveBits));
        bit = 0;
    } else {
        range_ -= bound;
        code_ -= bound;
        probability = static_cast<std::uint16_t>(probability - (probability >> kMoveBits));
        bit = 1;
    }
    return true;
}

// The branch just given out: whether its target was taken out, and if so,
// the target put back (into pending_), relative to the end of the branch.
bool Bcj2Decoder::Target(std::uint8_t branch) {
    std::uint16_t& probability = probabilities_[branch == 0xE8   ? previous_
                                                : branch == 0xE9 ? kJumpModel
                                                                 : kConditionalJumpModel];
    unsigned taken = 0;
    if (!Bit(probability, taken)) return false;
    if (!taken) {
        previous_ = branch;
        return true;
    }
    Input& targets = branch == 0xE8 ? call_ : jump_;
    std::uint32_t absolute = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t byte = 0;
        if (!targets.Byte(byte)) return false;
        absolute = (absolute << 8) | byte;
    }
    const std::uint32_t relative = absolute - (position_ + 4);
    for (unsigned i = 0; i < 4; ++i) pending_[i] = static_cast<std::uint8_t>(relative >> (8 * i));
    pendingAt_ = 0;
    pendingCount_ = 4;
    previous_ = pending_[3];
    return true;
}

bool Bcj2Decoder::Decode(std::uint8_t* out, size_t size) {
    if (size > left_) return false;
    if (!started_ && size > 0 && !StartRangeCoder()) return false;
    std::uint8_t* const end = out + size;
    while (out != end) {
        if (pendingAt_ < pendingCount_) {
            *out++ = pending_[pendingAt_++];
            ++position_;
            --left_;
            continue;
        }
        if (main_.at == main_.end && !main_.Refill()) return false;
        // The main stream's bytes as they are, up to and with the next branch.
        const size_t room = std::min(static_cast<size_t>(end - out), static_cast<size_t>(main_.end - main_.at));
        const std::uint8_t* const from = main_.at;
        std::uint8_t previous = previous_;
        size_t copied = 0;
        bool branch = false;
        while (copied < room) {
            const std::uint8_t byte = from[copied];
            out[copied++] = byte;
            if (IsBranch(previous, byte)) {
                branch = true;
                break;
            }
            previous = byte;
        }
        out += copied;
        main_.at += copied;
        position_ += static_cast<std::uint32_t>(copied);
        left_ -= copied;
        previous_ = previous;  // for a branch, the byte before it
        // A branch that ends the output has no target after it.
        if (branch && left_ > 0 && !Target(out[-1])) return false;
    }
    return true;
}

bool Bcj2Decoder::MainFinished() {
    std::uint8_t byte = 0;
    return !main_.Byte(byte);
}

}  // namespace archiver
