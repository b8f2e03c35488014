#include "codecs/filters/riscv_filter.h"

namespace archiver {
namespace {

std::uint32_t LoadLittle(const std::uint8_t* at) {
    return std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
           (std::uint32_t{at[3]} << 24);
}

std::uint32_t LoadBig(const std::uint8_t* at) {
    return (std::uint32_t{at[0]} << 24) | (std::uint32_t{at[1]} << 16) | (std::uint32_t{at[2]} << 8) | at[3];
}

void StoreLittle(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// JAL whose destination register's low bit is set (x1, x3, ...); only x1 and
// x5 were converted.
constexpr std::uint8_t kJalWithOddRegister = 0xEF;
constexpr std::uint32_t kAuipc = 0x17, kOpcodeMask = 0x7F;
constexpr std::uint32_t kStackRegister = 2;  // AUIPC's register in a converted pair

bool IsConvertibleOpcode(std::uint8_t byte) { return byte == kJalWithOddRegister || (byte & kOpcodeMask) == kAuipc; }

std::uint32_t DestinationOf(std::uint32_t instruction) { return (instruction >> 7) & 0x1F; }
std::uint32_t SourceOf(std::uint32_t instruction) { return (instruction >> 15) & 0x1F; }
// Not one of the 16-bit instructions: its two lowest bits are set.
bool IsFullSize(std::uint32_t instruction) { return (instruction & 3) == 3; }

// A JAL's converted target: its bits 20..1 stored high first in the
// immediate's place. Back to the J-type layout of a relative offset: bits
// 19..12 in 19..12, 11 in 20, 10..1 in 30..21, 20 in 31.
size_t DecodeCall(std::uint8_t* at, std::uint32_t pc) {
    if (at[1] & 0x0D) return 2;  // not x1 or x5
    const std::uint32_t target = ((at[1] & 0xF0u) << 13) | (std::uint32_t{at[2]} << 9) | (std::uint32_t{at[3]} << 1);
    const std::uint32_t offset = target - pc;
    const std::uint32_t immediate = (offset & 0x000FF000u) | ((offset & 0x00000800u) << 9) |
                                    ((offset & 0x000007FEu) << 20) | ((offset & 0x00100000u) << 11);
    StoreLittle(at, (LoadLittle(at) & 0x00000FFFu) | immediate);
    return 4;
}

// An AUIPC: a converted pair carries x2 as its register, the low 20 bits of
// the second instruction in its immediate and the absolute address, high
// byte first, in the second instruction's place. An AUIPC of another
// register followed by an instruction that uses it stands for such a form
// that was in the input (the encoder turned it into this one, so that the
// filter never loses bytes).
size_t DecodeAuipc(std::uint8_t* at, std::uint32_t pc) {
    std::uint32_t first = LoadLittle(at);
    std::uint32_t second = 0;
    const std::uint32_t registerNumber = DestinationOf(first);
    if (registerNumber != 0 && registerNumber != kStackRegister) {
        second = LoadLittle(at + 4);
        if (SourceOf(second) != registerNumber || !IsFullSize(second)) return 6;
        const std::uint32_t address = (first & 0xFFFFF000u) + (second >> 20);
        first = kAuipc | (kStackRegister << 7) | (second << 12);
        second = address;
    } else {
        const std::uint32_t pairedSource = first >> 27;
        const bool converted = registerNumber == kStackRegister && IsFullSize(first >> 12) && pairedSource != 0 &&
                               pairedSource != kStackRegister;
        if (!converted) return 4;
        const std::uint32_t offset = LoadBig(at + 4) - pc;
        second = (first >> 12) | (offset << 20);
        // The second instruction's immediate is taken with its sign.
        first = kAuipc | (pairedSource << 7) | ((offset + 0x800u) & 0xFFFFF000u);
    }
    StoreLittle(at, first);
    StoreLittle(at + 4, second);
    return 8;
}

}  // namespace

size_t RiscvFilter::SettledPoint(std::uint32_t pc, const std::uint8_t* data, size_t size) {
    size_t clear = 0;  // even places without a convertible opcode just before i
    for (size_t i = pc % 2; i < size; i += 2) {
        clear = IsConvertibleOpcode(data[i]) ? 0 : clear + 1;
        if (clear >= 3) return i + 2 <= size ? i + 2 : 0;
    }
    return 0;
}

size_t RiscvFilter::Decode(std::uint8_t* data, size_t size) {
    if (size < kPairSize) return 0;
    const size_t last = size - kPairSize;
    size_t i = 0;
    while (i <= last) {
        const std::uint32_t pc = pc_ + static_cast<std::uint32_t>(i);
        if (data[i] == kJalWithOddRegister)
            i += DecodeCall(data + i, pc);
        else if ((data[i] & kOpcodeMask) == kAuipc)
            i += DecodeAuipc(data + i, pc);
        else
            i += 2;
    }
    pc_ += static_cast<std::uint32_t>(i);
    return i;
}

}  // namespace archiver
