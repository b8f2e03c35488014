/*
 * Undoes the x86 branch conversion in place, run after run. Decode finds each E8 or E9 byte,
 * judges from a mask of recently rejected opcodes whether its four bytes were converted, and makes
 * the target relative again. The mask, the latest opcode's place and the position carry across
 * calls, so runs must come in order; SettledPoint finds where that state stops mattering.
 */
#include "codecs/filters/x86_filter.h"

namespace archiver {
namespace {

// A target's high byte as near branches have it: 00 (forward) or FF (back).
bool IsNearHighByte(std::uint8_t byte) { return byte == 0x00 || byte == 0xFF; }

// Whether a branch is converted after the recent bytes of this mask.
constexpr bool kMaskAllows[8] = {true, true, true, false, true, false, false, false};
// Which byte of the target a mask protects from being taken for an opcode.
constexpr unsigned kMaskByte[8] = {0, 1, 2, 2, 3, 3, 3, 3};

bool IsOpcode(std::uint8_t byte) { return byte == 0xE8 || byte == 0xE9; }

}  // namespace

size_t X86Filter::SettledPoint(const std::uint8_t* data, size_t size) {
    size_t clear = 0;  // bytes without an opcode just before i
    for (size_t i = 0; i < size; ++i) {
        clear = IsOpcode(data[i]) ? 0 : clear + 1;
        // Example: five bytes with no E8 or E9 give clear = 5 at i = 4, so the point is 5.
        if (clear >= kBranchSize) return i + 1;
    }
    return 0;
}

size_t X86Filter::Decode(std::uint8_t* data, size_t size) {
    if (size < kBranchSize) return 0;
    std::uint32_t mask = recentMask_;
    std::uint32_t last = lastBranch_;
    // An older opcode counts as exactly kBranchSize back, so the first opcode here has a distance
    // above kBranchSize and starts with an empty mask.
    if (position_ - last > kBranchSize) last = position_ - kBranchSize;
    const size_t limit = size - kBranchSize;
    size_t i = 0;
    while (i <= limit) {
        if (!IsOpcode(data[i])) {
            ++i;
            continue;
        }
        const std::uint32_t here = position_ + static_cast<std::uint32_t>(i);
        const std::uint32_t distance = here - last;
        last = here;
        if (distance > kBranchSize) {
            mask = 0;
        } else {
            // Each byte moved shifts the flags up one bit. The & 0x77 drops bits 3 and 7, so a
            // rejected opcode's flags fade after three bytes.
            for (std::uint32_t k = 0; k < distance; ++k) mask = (mask & 0x77) << 1;
        }
        const std::uint8_t high = data[i + 4];
        // Bits 1..3 tell which of the three bytes before held a rejected opcode. Bits 5..7 tell
        // whether one of those had a near high byte, which blocks this one outright.
        if (!IsNearHighByte(high) || !kMaskAllows[(mask >> 1) & 7] || (mask >> 1) >= 0x10) {
            ++i;
            mask |= 1;
            if (IsNearHighByte(high)) mask |= 0x10;
            continue;
        }
        std::uint32_t source = (std::uint32_t{high} << 24) | (std::uint32_t{data[i + 3]} << 16) |
                               (std::uint32_t{data[i + 2]} << 8) | data[i + 1];
        std::uint32_t target = 0;
        for (;;) {
            target = source - (here + static_cast<std::uint32_t>(kBranchSize));
            if (mask == 0) break;
            const unsigned shift = 24 - kMaskByte[mask >> 1] * 8;
            if (!IsNearHighByte(static_cast<std::uint8_t>(target >> shift))) break;
            source = target ^ ((1u << (shift + 8)) - 1);
        }
        // Bit 24 of the target is spread over the high byte: 00 when it is clear, FF when it is
        // set.
        data[i + 4] = static_cast<std::uint8_t>(~(((target >> 24) & 1) - 1));
        data[i + 3] = static_cast<std::uint8_t>(target >> 16);
        data[i + 2] = static_cast<std::uint8_t>(target >> 8);
        data[i + 1] = static_cast<std::uint8_t>(target);
        i += kBranchSize;
        mask = 0;
    }
    recentMask_ = mask;
    lastBranch_ = last;
    position_ += static_cast<std::uint32_t>(i);
    return i;
}

}  // namespace archiver
