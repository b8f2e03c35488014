// The LZMA symbol decoder both of this library's own decoders run: the
// chunks of LZMA2 (Lzma2ChunkDecoder) and whole LZMA streams (LzmaStream).
// Its loop decodes symbols into a ring, the dictionary, until it has given
// what it was asked for; it needs no checks for input running out inside a
// symbol, since it starts one only while the input holds the most bytes one
// symbol reads. Literals are decoded without branches on their bits (see
// LiteralBit).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace archiver::lzma {

// Matches are copied a word at a time where they can be: the last word may
// write up to kCopyWord - 1 bytes past the match's end.
constexpr size_t kCopyWord = 8;
// Room behind the ring for copies that write a few bytes past a match.
constexpr size_t kRingOverrun = 16;
static_assert(kRingOverrun >= kCopyWord - 1, "a word copy that ends at the ring's end writes past it");
// Bytes of the ring a match never reaches back to: the bytes a copy writes
// past its match's end lie there.
constexpr size_t kRingReserve = 64;
static_assert(kRingReserve >= kCopyWord - 1,
              "the bytes a word copy writes past a match must lie where no match reaches");

constexpr unsigned kStates = 12;
constexpr unsigned kLiteralStates = 7;
constexpr unsigned kPosStatesMax = 16;
constexpr unsigned kLengthToPosStates = 4;
constexpr unsigned kEndPosModelIndex = 14;
constexpr unsigned kFullDistances = 128;
constexpr unsigned kAlignBits = 4;
constexpr unsigned kMatchMinLength = 2;
constexpr unsigned kMatchMaxLength = kMatchMinLength + 8 + 8 + 256 - 1;

// Where each group of probabilities starts.
constexpr unsigned kIsMatch = 0;
constexpr unsigned kIsRep = kIsMatch + kStates * kPosStatesMax;
constexpr unsigned kIsRepG0 = kIsRep + kStates;
constexpr unsigned kIsRepG1 = kIsRepG0 + kStates;
constexpr unsigned kIsRepG2 = kIsRepG1 + kStates;
constexpr unsigned kIsRep0Long = kIsRepG2 + kStates;
constexpr unsigned kPosSlot = kIsRep0Long + kStates * kPosStatesMax;
constexpr unsigned kSpecPos = kPosSlot + (kLengthToPosStates << 6);
constexpr unsigned kAlign = kSpecPos + kFullDistances - kEndPosModelIndex;
// A length coder: choice, choice 2, low and middle trees per position state, the high tree.
constexpr unsigned kLengthLow = 2, kLengthMiddle = kLengthLow + kPosStatesMax * 8;
constexpr unsigned kLengthHigh = kLengthMiddle + kPosStatesMax * 8, kLengthCoder = kLengthHigh + 256;
constexpr unsigned kMatchLength = kAlign + (1u << kAlignBits);
constexpr unsigned kRepLength = kMatchLength + kLengthCoder;
constexpr unsigned kLiteral = kRepLength + kLengthCoder;
constexpr unsigned kLiteralCoder = 0x300;

// The probabilities of a coder whose literals are chosen by `literalBits`
// (lc + lp) bits: one literal coder for each of their values.
constexpr size_t Probabilities(unsigned literalBits) { return kLiteral + (size_t{kLiteralCoder} << literalBits); }

constexpr std::uint32_t kTopValue = 1u << 24;
constexpr unsigned kModelBits = 11, kMoveBits = 5;
constexpr std::uint16_t kProbabilityStart = (1u << kModelBits) / 2;

// Sets `count` probabilities to their start: a few written one by one, the
// rest copied from them in doubling runs (up to 6 MiB at lc 8, lp 4, and
// with a fuzzer's compare tracing in every loop, one at a time is slow).
inline void ResetProbabilities(std::uint16_t* probabilities, size_t count) {
    size_t done = std::min<size_t>(count, 256);
    std::fill_n(probabilities, done, kProbabilityStart);
    while (done < count) {
        const size_t copy = std::min(done, count - done);
        std::memcpy(probabilities + done, probabilities, copy * sizeof *probabilities);
        done += copy;
    }
}

// The most bytes one symbol reads: one for each decision of the range coder
// at most, and a match takes the most of them (is-match and is-rep, the
// length's two choices and eight bits, six bits of slot, then the
// distance's 26 direct and 4 aligned bits).
constexpr unsigned kMostDirectBits = (63 >> 1) - 1 - kAlignBits;
constexpr size_t kMostSymbolReads = 2 + (2 + 8) + 6 + kMostDirectBits + kAlignBits;

// The properties byte: lc, lp and pb.
struct Properties {
    unsigned lc = 0, lp = 0, pb = 0;
};
// False for a byte that is no properties byte (pb or lp above 4).
inline bool ReadProperties(std::uint8_t byte, Properties& properties) {
    if (byte >= 9 * 5 * 5) return false;
    properties.lc = byte % 9;
    properties.lp = (byte / 9) % 5;
    properties.pb = byte / 45;
    return true;
}

// The range decoder, kept in locals of the decoding loop.
struct RangeDecoder {
    std::uint32_t range;
    std::uint32_t code;
    const std::uint8_t* in;

    [[gnu::always_inline]] void Normalize() {
        if (range < kTopValue) {
            range <<= 8;
            code = (code << 8) | *in++;
        }
    }
    [[gnu::always_inline]] unsigned Bit(std::uint16_t& probability) {
        Normalize();
        const std::uint32_t bound = (range >> kModelBits) * probability;
        if (code < bound) {
            range = bound;
            probability = static_cast<std::uint16_t>(probability + (((1u << kModelBits) - probability) >> kMoveBits));
            return 0;
        }
        range -= bound;
        code -= bound;
        probability = static_cast<std::uint16_t>(probability - (probability >> kMoveBits));
        return 1;
    }
    // A bit of a literal. Their bits are close to random, and a branch on
    // them is mispredicted about half the time: this one picks the new
    // range, code and probability without a branch (a quarter less time
    // for a package's hardest blocks).
    [[gnu::always_inline]] unsigned LiteralBit(std::uint16_t& probability) {
        const std::uint32_t p = probability;
        Normalize();
        std::uint32_t bound = (range >> kModelBits) * p;
        const std::uint32_t rangeIfOne = range - bound, codeIfOne = code - bound;
        std::uint32_t next = p + (((1u << kModelBits) - p) >> kMoveBits);
        const std::uint32_t nextIfOne = p - (p >> kMoveBits);
#if (defined(__x86_64__) || defined(__i386__)) && !defined(ARCHIVER_PORTABLE_DECODER)
        std::uint32_t bit = 0;
        asm("cmpl %[bound], %[code]\n\t"
            "cmovael %[rangeIfOne], %[bound]\n\t"
            "cmovael %[codeIfOne], %[code]\n\t"
            "cmovael %[nextIfOne], %[next]\n\t"
            "setae %b[bit]"
            : [bound] "+&r"(bound), [code] "+&r"(code), [next] "+&r"(next), [bit] "+&q"(bit)
            : [rangeIfOne] "r"(rangeIfOne), [codeIfOne] "r"(codeIfOne), [nextIfOne] "r"(nextIfOne)
            : "cc");
#else
        const std::uint32_t bit = code >= bound;
        if (bit) {
            bound = rangeIfOne;
            code = codeIfOne;
            next = nextIfOne;
        }
#endif
        range = bound;
        probability = static_cast<std::uint16_t>(next);
        return bit;
    }
    [[gnu::always_inline]] unsigned Tree(std::uint16_t* probabilities, unsigned bits) {
        unsigned symbol = 1;
        for (unsigned i = 0; i < bits; ++i) symbol = (symbol << 1) | Bit(probabilities[symbol]);
        return symbol - (1u << bits);
    }
    [[gnu::always_inline]] unsigned ReverseTree(std::uint16_t* probabilities, unsigned bits) {
        unsigned index = 1, symbol = 0;
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned bit = Bit(probabilities[index]);
            index = (index << 1) | bit;
            symbol |= bit << i;
        }
        return symbol;
    }
    [[gnu::always_inline]] std::uint32_t Direct(unsigned bits) {
        std::uint32_t value = 0;
        do {
            Normalize();
            range >>= 1;
            code -= range;
            const std::uint32_t mask = 0u - (code >> 31);  // all ones when the bit is 0
            code += range & mask;
            value = (value << 1) + (mask + 1);
        } while (--bits != 0);
        return value;
    }
    [[gnu::always_inline]] unsigned Length(std::uint16_t* coder, unsigned posState) {
        if (Bit(coder[0]) == 0) return Tree(coder + kLengthLow + posState * 8, 3);
        if (Bit(coder[1]) == 0) return 8 + Tree(coder + kLengthMiddle + posState * 8, 3);
        return 16 + Tree(coder + kLengthHigh, 8);
    }
};

// What the decoder keeps from symbol to symbol, copied into locals around
// the loop.
struct SymbolState {
    std::uint8_t* ring;
    size_t ringSize;
    std::uint64_t reach;   // how far back a match may reach, less than ringSize - kRingReserve
    size_t pos;            // where the next byte goes
    std::uint64_t filled;  // bytes decoded since the dictionary was reset
    std::uint32_t state, rep0, rep1, rep2, rep3;
};

enum class SymbolsEnd {
    Done,      // `left` came down to `stopAt` (a match may take it below)
    InputLow,  // the next symbol would start past `inLimit`
    Damaged,   // a symbol that cannot come where it does
    EndMark,   // the end mark (a match whose distance is all ones)
};

// Decodes symbols into the ring while `left`, the bytes the stream may
// still give, is above `stopAt`, starting each only at or before
// `inLimit`. A match never runs past `left`. Inlined where it is called, so
// that each caller's loop is compiled for its own bounds.
[[gnu::always_inline]] inline SymbolsEnd DecodeSymbols(RangeDecoder& rc, const std::uint8_t* inLimit,
                                                       std::uint16_t* probabilities, const Properties& properties,
                                                       SymbolState& s, std::uint32_t& left, std::uint32_t stopAt) {
    std::uint8_t* const ring = s.ring;
    const size_t ringSize = s.ringSize;
    const std::uint64_t reach = s.reach;
    const unsigned pbMask = (1u << properties.pb) - 1, lpMask = (1u << properties.lp) - 1, lc = properties.lc;
    size_t pos = s.pos;
    std::uint64_t filled = s.filled;
    std::uint32_t state = s.state, rep0 = s.rep0, rep1 = s.rep1, rep2 = s.rep2, rep3 = s.rep3;
    auto from = [&](std::uint32_t distance) {
        return pos > distance ? pos - distance - 1 : pos + ringSize - distance - 1;
    };
    SymbolsEnd end = SymbolsEnd::Done;

    while (left > stopAt) {
        if (rc.in > inLimit) {
            end = SymbolsEnd::InputLow;
            break;
        }
        const unsigned posState = static_cast<unsigned>(filled) & pbMask;
        if (rc.Bit(probabilities[kIsMatch + (state << 4) + posState]) == 0) {
            const unsigned previous = filled ? ring[pos ? pos - 1 : ringSize - 1] : 0;
            std::uint16_t* literal =
                probabilities + kLiteral +
                kLiteralCoder * (((static_cast<unsigned>(filled) & lpMask) << lc) + (previous >> (8 - lc)));
            unsigned symbol = 1;
            if (state < kLiteralStates) {
                do symbol = (symbol << 1) | rc.LiteralBit(literal[symbol]);
                while (symbol < 0x100);
            } else {
                unsigned match = ring[from(rep0)], offset = 0x100;
                do {
                    match <<= 1;
                    const unsigned matchBit = match & offset;
                    const unsigned bit = rc.LiteralBit(literal[offset + matchBit + symbol]);
                    symbol = (symbol << 1) | bit;
                    offset &= bit ? matchBit : ~matchBit;
                } while (symbol < 0x100);
            }
            ring[pos] = static_cast<std::uint8_t>(symbol);
            if (++pos == ringSize) pos = 0;
            ++filled;
            --left;
            state = state < 4 ? 0 : (state < 10 ? state - 3 : state - 6);
            continue;
        }
        unsigned length;
        if (rc.Bit(probabilities[kIsRep + state]) == 0) {
            length = rc.Length(probabilities + kMatchLength, posState);
            const unsigned slot = rc.Tree(probabilities + kPosSlot + (std::min(length, 3u) << 6), 6);
            std::uint32_t distance = slot;
            if (slot >= 4) {
                const unsigned directBits = (slot >> 1) - 1;
                distance = (2 | (slot & 1)) << directBits;
                if (slot < kEndPosModelIndex) {
                    distance += rc.ReverseTree(probabilities + kSpecPos + distance - slot - 1, directBits);
                } else {
                    distance += rc.Direct(directBits - kAlignBits) << kAlignBits;
                    distance += rc.ReverseTree(probabilities + kAlign, kAlignBits);
                }
            }
            if (distance == 0xFFFFFFFFu) {
                end = SymbolsEnd::EndMark;
                break;
            }
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = distance;
            state = state < kLiteralStates ? 7 : 10;
        } else if (rc.Bit(probabilities[kIsRepG0 + state]) == 0) {
            if (rc.Bit(probabilities[kIsRep0Long + (state << 4) + posState]) == 0) {  // one byte
                if (rep0 >= filled) {
                    end = SymbolsEnd::Damaged;
                    break;
                }
                ring[pos] = ring[from(rep0)];
                if (++pos == ringSize) pos = 0;
                ++filled;
                --left;
                state = state < kLiteralStates ? 9 : 11;
                continue;
            }
            length = rc.Length(probabilities + kRepLength, posState);
            state = state < kLiteralStates ? 8 : 11;
        } else {
            std::uint32_t distance;
            if (rc.Bit(probabilities[kIsRepG1 + state]) == 0) {
                distance = rep1;
            } else {
                if (rc.Bit(probabilities[kIsRepG2 + state]) == 0) {
                    distance = rep2;
                } else {
                    distance = rep3;
                    rep3 = rep2;
                }
                rep2 = rep1;
            }
            rep1 = rep0;
            rep0 = distance;
            length = rc.Length(probabilities + kRepLength, posState);
            state = state < kLiteralStates ? 8 : 11;
        }
        length += kMatchMinLength;
        if (rep0 >= filled || rep0 >= reach || length > left) {
            end = SymbolsEnd::Damaged;
            break;
        }
        size_t source = from(rep0);
        left -= length;
        filled += length;
        if (pos + length <= ringSize && source + length <= ringSize && rep0 >= kCopyWord - 1) {
            // Neither end wraps, and the source stays a word ahead: whole
            // words at a time (the last one may write past the match).
            std::uint8_t* to = ring + pos;
            const std::uint8_t* at = ring + source;
            for (unsigned done = 0; done < length; done += kCopyWord) std::memcpy(to + done, at + done, kCopyWord);
            pos += length;
            if (pos == ringSize) pos = 0;
        } else {
            do {
                ring[pos] = ring[source];
                if (++pos == ringSize) pos = 0;
                if (++source == ringSize) source = 0;
            } while (--length != 0);
        }
    }
    s.pos = pos;
    s.filled = filled;
    s.state = state;
    s.rep0 = rep0;
    s.rep1 = rep1;
    s.rep2 = rep2;
    s.rep3 = rep3;
    return end;
}

}  // namespace archiver::lzma
