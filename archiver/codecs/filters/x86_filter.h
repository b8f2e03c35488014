// The decoder of the x86 branch filter (7-Zip's "BCJ"), which packers put
// before LZMA for programs: the encoder turned the relative targets of calls
// (E8) and jumps (E9) into absolute ones, which repeat more and so pack
// better; decoding makes them relative again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archiver {

class X86Filter {
public:
    // The bytes of a branch: its opcode and its four-byte target.
    static constexpr size_t kBranchSize = 5;

    // A filter whose stream starts at `position`, or that takes up a stream
    // at a settled point there (see SettledPoint).
    explicit X86Filter(std::uint32_t position = 0)
        : position_(position), lastBranch_(position - static_cast<std::uint32_t>(kBranchSize)) {}

    // The first point of `data` (at least kBranchSize bytes in, at most
    // `size`) after which the filter decodes the same whatever came before
    // `data`: the kBranchSize bytes before it hold no branch opcode, so every
    // run of the filter steps onto it and forgets its recent bytes at the
    // next opcode. 0 when there is none.
    static size_t SettledPoint(const std::uint8_t* data, size_t size);

    // Decodes the stream's next bytes in place. A branch is only decoded
    // whole, so the last bytes (fewer than kBranchSize) may be left undone:
    // returns how many are done. The caller gives those left again, at the
    // start of its next call, with the bytes that follow them; at the
    // stream's end they stay as they are.
    size_t Decode(std::uint8_t* data, size_t size);

private:
    std::uint32_t position_;  // of data[0] in the stream
    // Which of the last bytes before the next one were branch opcodes or
    // held a target's high byte, and where the latest opcode stood.
    std::uint32_t recentMask_ = 0;
    std::uint32_t lastBranch_;
};

}  // namespace archiver
