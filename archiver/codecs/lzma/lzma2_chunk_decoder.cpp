#include "codecs/lzma/lzma2_chunk_decoder.h"

#include <algorithm>
#include <cstring>

namespace archiver {
namespace {

// The most one chunk unpacks to (its header's 21 bits, plus one).
constexpr size_t kMostChunkUnpacked = size_t{1} << 21;
// The ring holds the most one chunk unpacks to at least, so that a chunk's
// output is whole when it ends.
constexpr size_t kMinRing = 2u << 20;
static_assert(kMinRing >= kMostChunkUnpacked, "a chunk's output must be whole in the ring when it ends");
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
constexpr unsigned kProbabilities = kLiteral + (kLiteralCoder << 4);  // lc + lp is 4 at most in LZMA2

constexpr std::uint32_t kTopValue = 1u << 24;
constexpr unsigned kModelBits = 11, kMoveBits = 5;
constexpr std::uint16_t kProbabilityStart = (1u << kModelBits) / 2;

// The most bytes one symbol reads: one for each decision of the range coder
// at most, and a match takes the most of them (is-match and is-rep, the
// length's two choices and eight bits, six bits of slot, then the
// distance's 26 direct and 4 aligned bits).
constexpr unsigned kMostDirectBits = (63 >> 1) - 1 - kAlignBits;
constexpr size_t kMostSymbolReads = 2 + (2 + 8) + 6 + kMostDirectBits + kAlignBits;
static_assert(Lzma2ChunkDecoder::kInputPadding >= kMostSymbolReads + 1,
              "the input's padding must hold one symbol's reads past the end and the last normalisation");

}  // namespace

// The range decoder, kept in locals of the decoding loop.
struct Lzma2ChunkDecoder::Coder {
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

std::uint64_t Lzma2ChunkDecoder::RingSize(std::uint64_t dictionarySize) { return Reach(dictionarySize) + kRingReserve; }

std::uint64_t Lzma2ChunkDecoder::Reach(std::uint64_t dictionarySize) {
    return std::max<std::uint64_t>(dictionarySize, kMinRing);
}

bool Lzma2ChunkDecoder::Allocate(std::uint64_t dictionarySize) {
    const std::uint64_t ring = RingSize(dictionarySize);
    if (ring != ringSize_ && !ring_.AllocateUnfilled(ring + kRingOverrun)) {
        ringSize_ = 0;
        return false;
    }
    ringSize_ = static_cast<size_t>(ring);
    if (probabilities_.empty() && !probabilities_.Allocate(kProbabilities)) return false;
    Start();
    return true;
}

void Lzma2ChunkDecoder::Release() {
    ring_.Release();
    ringSize_ = 0;
}

void Lzma2ChunkDecoder::Start() {
    needDictionaryReset_ = needProperties_ = needStateReset_ = true;
    filled_ = 0;
    pos_ = 0;
}

void Lzma2ChunkDecoder::ResetState() {
    std::fill(probabilities_.begin(), probabilities_.end(), kProbabilityStart);
    state_ = rep0_ = rep1_ = rep2_ = rep3_ = 0;
    needStateReset_ = false;
}

bool Lzma2ChunkDecoder::SetProperties(std::uint8_t properties) {
    if (properties >= 9 * 5 * 5) return false;
    lc_ = properties % 9;
    lp_ = (properties / 9) % 5;
    pb_ = properties / 45;
    needProperties_ = false;
    return lc_ + lp_ <= 4;
}

void Lzma2ChunkDecoder::NoteOutput(size_t start, size_t size) {
    outputStart_ = start;
    outputFirstSize_ = std::min(size, ringSize_ - start);
    outputSecondSize_ = size - outputFirstSize_;
}

void Lzma2ChunkDecoder::CopyStored(const std::uint8_t* data, size_t size) {
    const size_t first = std::min(size, ringSize_ - pos_);
    std::memcpy(ring_.data() + pos_, data, first);
    std::memcpy(ring_.data(), data + first, size - first);
    pos_ = (pos_ + size) % ringSize_;
    filled_ += size;
}

bool Lzma2ChunkDecoder::DecodeChunk(const Lzma2Chunk& chunk, const std::uint8_t* data) {
    if (chunk.IsEnd() || ringSize_ == 0) return false;
    if (chunk.ResetsDictionary()) {
        filled_ = 0;
        needDictionaryReset_ = false;
        needProperties_ = true;
    } else if (needDictionaryReset_) {
        return false;
    }
    const size_t start = pos_;
    bool decoded = true;
    if (chunk.IsStored()) {
        CopyStored(data, chunk.unpacked);
    } else {
        if (chunk.SetsProperties() ? !SetProperties(chunk.properties) : needProperties_) decoded = false;
        if (decoded && chunk.ResetsState()) ResetState();
        decoded = decoded && !needStateReset_ && DecodeLzma(chunk, data);
    }
    if (!decoded) {
        Start();
        return false;
    }
    NoteOutput(start, chunk.unpacked);
    return true;
}

bool Lzma2ChunkDecoder::DecodeLzma(const Lzma2Chunk& chunk, const std::uint8_t* data) {
    if (chunk.packed < 5 || data[0] != 0) return false;
    Coder rc{0xFFFFFFFFu, 0, data + 5};
    rc.code = (std::uint32_t{data[1]} << 24) | (std::uint32_t{data[2]} << 16) | (std::uint32_t{data[3]} << 8) | data[4];
    const std::uint8_t* const inEnd = data + chunk.packed;

    std::uint8_t* const ring = ring_.data();
    const size_t ringSize = ringSize_;
    std::uint16_t* const probabilities = probabilities_.data();
    const unsigned pbMask = (1u << pb_) - 1, lpMask = (1u << lp_) - 1, lc = lc_;
    size_t pos = pos_;
    std::uint64_t filled = filled_;
    std::uint32_t state = state_, rep0 = rep0_, rep1 = rep1_, rep2 = rep2_, rep3 = rep3_;
    std::uint32_t left = chunk.unpacked;
    // A match may not reach further back than what was decoded since the
    // dictionary's reset, nor than the dictionary.
    const std::uint64_t reach = ringSize - kRingReserve;
    auto from = [&](std::uint32_t distance) {
        return pos > distance ? pos - distance - 1 : pos + ringSize - distance - 1;
    };

    while (left > 0) {
        if (rc.in > inEnd) return false;  // the padding has room for one symbol's reads past the end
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
            if (distance == 0xFFFFFFFFu) return false;  // an end mark: none comes inside a chunk
            rep3 = rep2;
            rep2 = rep1;
            rep1 = rep0;
            rep0 = distance;
            state = state < kLiteralStates ? 7 : 10;
        } else if (rc.Bit(probabilities[kIsRepG0 + state]) == 0) {
            if (rc.Bit(probabilities[kIsRep0Long + (state << 4) + posState]) == 0) {  // one byte
                if (rep0 >= filled) return false;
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
        if (rep0 >= filled || rep0 >= reach || length > left) return false;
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
    rc.Normalize();
    if (rc.in != inEnd || rc.code != 0) return false;
    pos_ = pos;
    filled_ = filled;
    state_ = state;
    rep0_ = rep0;
    rep1_ = rep1;
    rep2_ = rep2;
    rep3_ = rep3;
    return true;
}

}  // namespace archiver
