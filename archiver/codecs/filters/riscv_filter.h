// The decoder of the RISC-V branch filter, which 7-Zip puts before LZMA2 for
// programs of RISC-V machines: the encoder turned the relative targets of
// calls (JAL with the return address in x1 or x5) and of AUIPC pairs (AUIPC
// and the 32-bit instruction after it that uses its register) into absolute
// ones, an AUIPC pair into a form of its own that marks it with x2 as AUIPC's
// register. Decoding makes them relative again.
//
// Instructions are two or four bytes, so the filter looks at every second
// byte; a converted instruction or pair is stepped over whole, and a pair
// reads eight bytes. The filter's only state is where it stands.
#pragma once

#include <cstddef>
#include <cstdint>

namespace archiver {

class RiscvFilter {
public:
    // The most bytes one conversion reads: an AUIPC pair.
    static constexpr size_t kPairSize = 8;

    // A filter whose next byte stands at `pc`: its place in the stream plus
    // the filter's start offset (an even number).
    explicit RiscvFilter(std::uint32_t pc = 0) : pc_(pc) {}

    // The first point of `data` (whose first byte stands at `pc`) after which
    // the filter decodes the same whatever came before `data`: an even place
    // whose three even places before it hold no opcode the filter converts,
    // so that every run of the filter steps onto it (no step is longer than
    // a pair). 0 when there is none.
    static size_t SettledPoint(std::uint32_t pc, const std::uint8_t* data, size_t size);

    // Decodes the stream's next bytes in place. A conversion is only done
    // with all the bytes it reads, so the last bytes (fewer than kPairSize)
    // may be left undone: returns how many are done. The caller gives those
    // again at the start of its next call; at the stream's end they stay as
    // they are.
    size_t Decode(std::uint8_t* data, size_t size);

private:
    std::uint32_t pc_;
};

}  // namespace archiver
