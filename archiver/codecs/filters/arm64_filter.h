// The decoder of the ARM64 branch filter, which 7-Zip puts before LZMA2 for
// programs of 64-bit ARM machines: the encoder turned the relative targets of
// calls (BL) and of page addresses (ADRP) into absolute ones, which repeat
// more and so pack better; decoding makes them relative again. Every
// instruction is four bytes, aligned to the stream's start, and is decoded on
// its own: the filter's only state is where it stands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archiver {

class Arm64Filter {
public:
    static constexpr size_t kInstructionSize = 4;

    // A filter whose next byte stands at `pc`: its place in the stream plus
    // the filter's start offset (a multiple of four).
    explicit Arm64Filter(std::uint32_t pc = 0) : pc_(pc) {}

    // The first point of `size` bytes whose first stands at `pc`, at least
    // one byte in, where an instruction begins; 0 when there is none.
    static size_t SettledPoint(std::uint32_t pc, size_t size);

    // Decodes the whole instructions of the stream's next bytes in place;
    // the last bytes (fewer than four) are left undone: returns how many are
    // done. The caller gives those again at the start of its next call.
    size_t Decode(std::uint8_t* data, size_t size);

private:
    std::uint32_t pc_;
};

}  // namespace archiver
