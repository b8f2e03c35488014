#include "codecs/filters/arm64_filter.h"

namespace archiver {
namespace {

std::uint32_t LoadLittle(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

void StoreLittle(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// BL: opcode 100101, then the target as a 26-bit count of instructions.
constexpr std::uint32_t kCallMask = 0xFC000000u, kCall = 0x94000000u, kCallOffset = 0x03FFFFFFu;
// ADRP: bit 31 set, bits 28..24 10000; a 21-bit count of 4 KiB pages, its
// low two bits in 30..29 and its high nineteen in 23..5.
constexpr std::uint32_t kPageMask = 0x9F000000u, kPage = 0x90000000u;

// The page count of an ADRP: only counts within +/-512 MiB (their bits
// 20..17 all equal) were converted; others are left as they are.
bool NearPages(std::uint32_t pages) { return ((pages + 0x00020000u) & 0x001C0000u) == 0; }

std::uint32_t PagesOf(std::uint32_t word) { return ((word >> 29) & 3u) | ((word >> 3) & 0x001FFFFCu); }

// An ADRP of `pages`: bits 20..18 repeat bit 17, as the sign of a near count.
std::uint32_t WithPages(std::uint32_t word, std::uint32_t pages) {
    const std::uint32_t sign = (0u - (pages & 0x00020000u)) & 0x00E00000u;
    return (word & 0x9000001Fu) | ((pages & 3u) << 29) | ((pages & 0x0003FFFCu) << 3) | sign;
}

}  // namespace

size_t Arm64Filter::SettledPoint(std::uint32_t pc, size_t size) {
    const size_t point = kInstructionSize - pc % kInstructionSize;
    return point <= size ? point : 0;
}

size_t Arm64Filter::Decode(std::uint8_t* data, size_t size) {
    const size_t whole = size - size % kInstructionSize;
    for (size_t i = 0; i < whole; i += kInstructionSize) {
        const std::uint32_t word = LoadLittle(data + i);
        const std::uint32_t pc = pc_ + static_cast<std::uint32_t>(i);
        if ((word & kCallMask) == kCall) {
            StoreLittle(data + i, kCall | ((word - (pc >> 2)) & kCallOffset));
        } else if ((word & kPageMask) == kPage && NearPages(PagesOf(word))) {
            StoreLittle(data + i, WithPages(word, PagesOf(word) - (pc >> 12)));
        }
    }
    pc_ += static_cast<std::uint32_t>(whole);
    return whole;
}

}  // namespace archiver
