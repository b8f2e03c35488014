// The branch filters 7-Zip runs programs through before LZMA or LZMA2, one
// for each kind of machine, behind one face: a filtered folder decodes alike
// (on one thread beside its decoder, or in blocks on every thread) whichever
// filter it names.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codecs/filters/arm64_filter.h"
#include "codecs/filters/riscv_filter.h"
#include "codecs/filters/x86_filter.h"

namespace archiver {

enum class BranchKind : std::uint8_t { X86, Arm64, Riscv };

class BranchFilter {
public:
    // The most bytes a filter leaves undone at the end of what it is given.
    static constexpr size_t kMostUndone = RiscvFilter::kPairSize - 1;

    BranchFilter() = default;
    // A filter whose next byte stands at `pc` (its place in the stream plus
    // the filter's start offset).
    BranchFilter(BranchKind kind, std::uint32_t pc) : kind_(kind), x86_(pc), arm64_(pc), riscv_(pc) {}

    // The first point of `data` (whose first byte stands at `pc`), at least
    // one byte in, after which every run of the filter decodes the same
    // whatever came before `data`; 0 when there is none.
    static size_t SettledPoint(BranchKind kind, std::uint32_t pc, const std::uint8_t* data, size_t size) {
        switch (kind) {
            case BranchKind::Arm64:
                return Arm64Filter::SettledPoint(pc, size);
            case BranchKind::Riscv:
                return RiscvFilter::SettledPoint(pc, data, size);
            case BranchKind::X86:
                break;
        }
        return X86Filter::SettledPoint(data, size);
    }

    // Decodes the stream's next bytes in place; the last few (at most
    // kMostUndone) may be left undone, to be given again with the bytes that
    // follow them (at the stream's end they stay as they are). Returns how
    // many are done.
    size_t Decode(std::uint8_t* data, size_t size) {
        switch (kind_) {
            case BranchKind::Arm64:
                return arm64_.Decode(data, size);
            case BranchKind::Riscv:
                return riscv_.Decode(data, size);
            case BranchKind::X86:
                break;
        }
        return x86_.Decode(data, size);
    }

private:
    BranchKind kind_ = BranchKind::X86;
    X86Filter x86_;
    Arm64Filter arm64_;
    RiscvFilter riscv_;
};

}  // namespace archiver
