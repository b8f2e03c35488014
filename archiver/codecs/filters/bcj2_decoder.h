// The BCJ2 filter's decoder. 7-Zip packs x86 programs (at its highest
// levels) by splitting each call (E8) and jump (E9, and 0F 8x) whose target
// it converted out of the code: the code without those targets is the main
// stream, the targets, as absolute addresses, go to a call and a jump
// stream, and a range coder says, branch by branch, whether its target was
// taken out. Decoding puts each target back, made relative to where it
// stands again.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/byte_source.h"

namespace archiver {

class Bcj2Decoder {
public:
    // One of the decoder's four inputs.
    using Source = ByteSource;

    // The output is `total` bytes long.
    Bcj2Decoder(Source& main, Source& call, Source& jump, Source& rangeCoder, std::uint64_t total);

    // The next `size` bytes of the output. False when an input ends early
    // or the output would run past `total`: the data is damaged.
    [[nodiscard]] bool Decode(std::uint8_t* out, size_t size);

    // True once the main stream has nothing left, as at the end of a whole
    // folder (the other inputs may hold a little more).
    [[nodiscard]] bool MainFinished();

private:
    struct Input {
        Source& source;
        const std::uint8_t* at = nullptr;
        const std::uint8_t* end = nullptr;
        // The next run of bytes once these are used up; false when there is none.
        bool Refill() { return source.Next(at, end) && at != end; }
        // The next byte, refilling as needed; false when there is none.
        bool Byte(std::uint8_t& byte) {
            if (at == end && !Refill()) return false;
            byte = *at++;
            return true;
        }
    };
    bool StartRangeCoder();
    bool Bit(std::uint16_t& probability, unsigned& bit);
    bool Target(std::uint8_t branch);

    Input main_, call_, jump_, rangeCoder_;
    std::uint64_t left_;            // bytes of output still to come
    std::uint32_t position_ = 0;    // of the next output byte, as x86 code counts it (wrapping)
    std::uint8_t previous_ = 0;     // the byte before the next one
    std::uint8_t pending_[4] = {};  // a put-back target's bytes not yet given out
    unsigned pendingAt_ = 0, pendingCount_ = 0;
    bool started_ = false;
    std::uint32_t range_ = 0, code_ = 0;
    std::uint16_t probabilities_[256 + 2];  // E8 by the byte before it, then E9, then the 0F 8x jumps
};

}  // namespace archiver
