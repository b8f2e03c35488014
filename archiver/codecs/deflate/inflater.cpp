/*
 * Inflates one Deflate or Deflate64 stream per Inflate call. BitReader draws bits from the
 * ByteSource's runs. Each block header picks either a stored copy or a pair of HuffmanCode tables,
 * fixed or read from the block, and Codes turns their symbols into literals and matches written
 * into Output. Output keeps the last kWindow bytes at the front of the buffer from Allocate and
 * hands newer bytes to the callback as runs fill. The reader, the tables and the window last one
 * call, so nothing carries between streams.
 */
#include "codecs/deflate/inflater.h"

#include <algorithm>
#include <cstring>

namespace archiver {
namespace {

// Need copies eight bytes into a word and shifts them above the bits it holds; only on a
// little-endian machine does the first byte land lowest, which is Deflate's bit order.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "input words are read as they lie in memory");

constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kFastBits = 10;      // codes this long or shorter are found with one look
constexpr unsigned kMostSymbols = 288;  // literal and length symbols (286 and 287 stand for nothing)
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLengthSymbols = 29;  // 257 to 285
// Match may write up to seven bytes past a match's end, so Output's capacity adds this many bytes.
constexpr size_t kCopySlack = 8;         // a match is copied eight bytes at a time

// Indexed by length symbol minus 257: symbol 266 is index 9, base 13 with one extra bit, so its
// length is 13 or 14.
constexpr std::uint16_t kLengthBase[kLengthSymbols] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                       31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::uint8_t kLengthExtra[kLengthSymbols] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The largest distance, 49153 plus 14 extra bits (16383), is 65,536, exactly kWindow, which is
// what Output keeps when it slides.
constexpr std::uint32_t kDistanceBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                             49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                             2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr std::uint8_t kDistanceExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                             7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};
// The order in which a dynamic block gives the lengths of its code-length code.
constexpr std::uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The input's bits, the lowest of each byte first.
class BitReader {
public:
    explicit BitReader(ByteSource& source) : source_(source) {}

    // Makes at least `count` bits (at most 32) ready. False when the input
    // ends first; what there was stays ready.
    bool Need(unsigned count) {
        while (count_ < count) {
            if (at_ == end_ && !NextRun()) return false;
            if (end_ - at_ >= 8) {
                std::uint64_t word = 0;
                std::memcpy(&word, at_, sizeof word);
                // Takes as many whole bytes as keep count_ at most 63, so the mask's shift stays
                // below 64: with 5 bits held, 7 bytes go in and count_ becomes 61.
                const unsigned taken = (63 - count_) / 8;
                at_ += taken;
                count_ += 8 * taken;
                // The mask cuts off the bits of the eighth byte, which was not taken, so every bit
                // above count_ stays zero; Peek relies on this.
                bits_ = (bits_ | (word << (count_ - 8 * taken))) & ((std::uint64_t{1} << count_) - 1);
            } else {
                bits_ |= std::uint64_t{*at_++} << count_;
                count_ += 8;
            }
        }
        return true;
    }
    unsigned Ready() const { return count_; }
    // The next `count` bits, without taking them; bits not ready read as 0.
    std::uint32_t Peek(unsigned count) const {
        return static_cast<std::uint32_t>(bits_ & ((std::uint64_t{1} << count) - 1));
    }
    void Drop(unsigned count) {
        bits_ >>= count;
        count_ -= count;
    }
    [[nodiscard]] bool Take(unsigned count, std::uint32_t& value) {
        if (!Need(count)) return false;
        value = Peek(count);
        Drop(count);
        return true;
    }
    void DropToByte() { Drop(count_ % 8); }
    // Whole bytes, once the bits stand at a byte's start.
    [[nodiscard]] bool TakeBytes(std::uint8_t* to, size_t size) {
        // Bytes already in bits_ come first, then the rest straight from the runs; count_ must be
        // a multiple of eight, as DropToByte leaves it.
        for (; size > 0 && count_ >= 8; --size) {
            *to++ = static_cast<std::uint8_t>(Peek(8));
            Drop(8);
        }
        while (size > 0) {
            if (at_ == end_ && !NextRun()) return false;
            const size_t part = std::min(size, static_cast<size_t>(end_ - at_));
            std::memcpy(to, at_, part);
            at_ += part;
            to += part;
            size -= part;
        }
        return true;
    }

private:
    bool NextRun() {
        while (!ended_) {
            if (!source_.Next(at_, end_)) {
                ended_ = true;
                at_ = end_ = nullptr;
            } else if (at_ != end_) {
                return true;
            }
        }
        return false;
    }

    ByteSource& source_;
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::uint64_t bits_ = 0;
    unsigned count_ = 0;
    bool ended_ = false;
};

// A canonical Huffman code, read from its code lengths.
class HuffmanCode {
public:
    enum class Kind {
        CodeLengths,  // must be complete
        Symbols,      // may be empty, or a single code of one bit
    };

    [[nodiscard]] bool Build(const std::uint8_t* lengths, unsigned count, Kind kind) {
        std::memset(counts_, 0, sizeof counts_);
        for (unsigned s = 0; s < count; ++s) ++counts_[lengths[s]];
        // Length 0 means the symbol has no code, so those symbols are not counted.
        counts_[0] = 0;
        int left = 1;  // codes not yet taken, at the present length
        unsigned longest = 0;
        for (unsigned length = 1; length <= kMaxCodeLength; ++length) {
            // Free codes double at each length, less those used: for lengths {1, 2, 3, 3} left
            // goes 1, 1, 1, 0, which is a complete code.
            left = 2 * left - counts_[length];
            if (left < 0) return false;  // more codes than there are
            if (counts_[length]) longest = length;
        }
        if (longest == 0) {
            std::memset(fast_, 0, sizeof fast_);
            return kind == Kind::Symbols;  // a code that any use finds invalid
        }
        // Leftover codes are allowed only in a symbol code whose sole code has one bit.
        if (left > 0 && (kind == Kind::CodeLengths || longest != 1)) return false;
        std::uint16_t offset[kMaxCodeLength + 2] = {};
        for (unsigned length = 1; length <= kMaxCodeLength; ++length)
            offset[length + 1] = static_cast<std::uint16_t>(offset[length] + counts_[length]);
        // offset[length] starts at the count of shorter codes, so symbols_ ends up sorted by
        // length, then by symbol.
        for (unsigned s = 0; s < count; ++s)
            if (lengths[s]) symbols_[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
        // The first code of each length, then each short code's entries:
        // its bits come lowest first, so its entries repeat every 2^length.
        std::memset(fast_, 0, sizeof fast_);
        std::uint32_t next[kMaxCodeLength + 1] = {};
        for (unsigned length = 1, code = 0; length <= kMaxCodeLength; ++length) {
            // These are the canonical first codes; with counts_[0] zero, lengths {1, 2, 3, 3} give
            // the codes 0, 10, 110 and 111.
            code = (code + counts_[length - 1]) << 1;
            next[length] = code;
        }
        for (unsigned s = 0; s < count; ++s) {
            const unsigned length = lengths[s];
            if (length == 0 || length > kFastBits) continue;
            const std::uint32_t code = next[length]++;
            std::uint32_t reversed = 0;
            // Bits arrive lowest first, so the code is reversed: a two-bit code 10 becomes 01 and
            // fills entries 1, 5, 9 and onward.
            for (unsigned b = 0; b < length; ++b) reversed |= ((code >> b) & 1u) << (length - 1 - b);
            for (std::uint32_t entry = reversed; entry < (1u << kFastBits); entry += 1u << length)
                fast_[entry] = static_cast<std::uint16_t>((s << 4) | length);
        }
        return true;
    }

    // The next symbol; -1 for a code the table does not have, or input that
    // ends inside a code.
    int Decode(BitReader& bits) const {
        (void)bits.Need(kMaxCodeLength);
        // Need's failure is ignored: near the input's end fewer bits may be ready, and both paths
        // check Ready before dropping a code.
        const std::uint16_t entry = fast_[bits.Peek(kFastBits)];
        if (entry) {
            const unsigned length = entry & 15u;
            if (length > bits.Ready()) return -1;
            bits.Drop(length);
            return entry >> 4;
        }
        // A longer code: the canonical walk, one bit at a time.
        int code = 0, first = 0, index = 0;
        for (unsigned length = 1; length <= kMaxCodeLength && length <= bits.Ready(); ++length) {
            code |= static_cast<int>((bits.Peek(length) >> (length - 1)) & 1u);
            const int count = counts_[length];
            // code - first is the code's rank within this length; index counts the symbols of
            // shorter lengths, which locates it in symbols_.
            if (code - first < count) {
                bits.Drop(length);
                return symbols_[index + code - first];
            }
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    std::uint16_t fast_[1u << kFastBits];  // symbol << 4 | length; 0 for a longer code
    std::uint16_t counts_[kMaxCodeLength + 1];
    std::uint16_t symbols_[kMostSymbols];  // by length, then by symbol
};

// The output: the window the matches copy from, then the bytes not yet
// handed on.
class Output {
public:
    Output(std::uint8_t* data, const std::function<bool(const std::uint8_t*, size_t)>& out) : data_(data), out_(out) {}

    // After MakeRoom() passes, pos_ is below kWindow + kRunSize, so one symbol reaches at most
    // kMostRun, and Match's overshoot needs kCopySlack more.
    static constexpr size_t Capacity() { return Inflater::kMostRun + kCopySlack; }

    // Hands on what is ready once a run is full; false when told to stop.
    [[nodiscard]] bool MakeRoom() { return pos_ < Inflater::kWindow + Inflater::kRunSize || HandOn(); }
    // Room for `size` (at most Inflater::kLongestMatch) bytes more.
    [[nodiscard]] bool MakeRoom(size_t size) { return pos_ + size <= Inflater::kMostRun || HandOn(); }
    [[nodiscard]] bool HandOn() {
        // Only the bytes made since the last hand-on are passed on; a false answer stops before
        // anything moves.
        if (pos_ > handed_ && !out_(data_ + handed_, pos_ - handed_)) return false;
        if (pos_ > Inflater::kWindow) {
            // Keeps the last kWindow bytes at the front; before_ records what was dropped, so
            // Match still knows the total output.
            std::memmove(data_, data_ + pos_ - Inflater::kWindow, Inflater::kWindow);
            before_ += pos_ - Inflater::kWindow;
            pos_ = Inflater::kWindow;
        }
        handed_ = pos_;
        return true;
    }

    void Literal(std::uint8_t byte) { data_[pos_++] = byte; }
    // A match within what was made: false for one that reaches before it.
    [[nodiscard]] bool Match(std::uint32_t distance, size_t length) {
        // before_ + pos_ is all the output so far. Once anything has slid away, pos_ is at least
        // kWindow, which is no smaller than any distance, so a distance that passes this check
        // stays inside the buffer.
        if (distance > before_ + pos_) return false;
        std::uint8_t* to = data_ + pos_;
        const std::uint8_t* from = to - distance;
        // At a distance of eight or more, each chunk reads bytes already written and never
        // overlaps itself; the last chunk may spill up to seven bytes into the slack.
        if (distance >= kCopySlack) {
            for (size_t i = 0; i < length; i += kCopySlack) std::memcpy(to + i, from + i, kCopySlack);
        } else {
            // Short distances go byte by byte so that a repeat reads what it just wrote: distance
            // 1 with length 5 gives one byte five times.
            for (size_t i = 0; i < length; ++i) to[i] = from[i];
        }
        pos_ += length;
        return true;
    }
    std::uint8_t* Place() { return data_ + pos_; }
    void Added(size_t size) { pos_ += size; }

private:
    std::uint8_t* data_;
    const std::function<bool(const std::uint8_t*, size_t)>& out_;
    size_t pos_ = 0, handed_ = 0;
    std::uint64_t before_ = 0;  // bytes moved out of the buffer's start
};

enum class Step { Ok, Damaged, Stopped };

Step Stored(BitReader& bits, Output& output) {
    bits.DropToByte();
    std::uint32_t length = 0, complement = 0;
    // A stored block's 16-bit length is followed by its ones' complement, and the two must agree.
    if (!bits.Take(16, length) || !bits.Take(16, complement) || length != (~complement & 0xFFFFu)) return Step::Damaged;
    // The length is at most 65,535, within kLongestMatch as MakeRoom(size) requires; the bytes are
    // then copied straight to Place.
    if (!output.MakeRoom(length)) return Step::Stopped;
    if (!bits.TakeBytes(output.Place(), length)) return Step::Damaged;
    output.Added(length);
    return Step::Ok;
}

Step Codes(BitReader& bits, Output& output, const HuffmanCode& literals, const HuffmanCode& distances,
           InflateVariant variant) {
    const bool wide = variant == InflateVariant::Deflate64;
    for (;;) {
        // Checked before each symbol so that a long block still hands on its runs and sees the
        // callback's stop.
        if (!output.MakeRoom()) return Step::Stopped;
        const int symbol = literals.Decode(bits);
        if (symbol < 0) return Step::Damaged;
        if (symbol < static_cast<int>(kEndOfBlock)) {
            output.Literal(static_cast<std::uint8_t>(symbol));
            continue;
        }
        if (symbol == static_cast<int>(kEndOfBlock)) return Step::Ok;
        // Length symbols start at 257; 286 and 287, which the fixed code contains, land past the
        // table and are rejected.
        const unsigned code = static_cast<unsigned>(symbol) - kEndOfBlock - 1;
        if (code >= kLengthSymbols) return Step::Damaged;
        const bool longCode = wide && code == kLengthSymbols - 1;
        std::uint32_t extra = 0;
        if (!bits.Take(longCode ? 16 : kLengthExtra[code], extra)) return Step::Damaged;
        const size_t length = (longCode ? 3 : kLengthBase[code]) + extra;
        const int distanceCode = distances.Decode(bits);
        // The fixed code defines 32 distance codes, so codes 30 and 31 are rejected here unless
        // the variant is wide.
        if (distanceCode < 0 || distanceCode >= (wide ? 32 : 30)) return Step::Damaged;
        if (!bits.Take(kDistanceExtra[distanceCode], extra)) return Step::Damaged;
        if (!output.Match(kDistanceBase[distanceCode] + extra, length)) return Step::Damaged;
    }
}

// Rebuilt for each fixed block: lengths 8, 9, 7 and 8 for symbols 0-143, 144-255, 256-279 and
// 280-287, and 5 bits for each of the 32 distance codes.
bool FixedCodes(HuffmanCode& literals, HuffmanCode& distances) {
    std::uint8_t lengths[kMostSymbols];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    std::uint8_t distanceLengths[32];
    std::memset(distanceLengths, 5, sizeof distanceLengths);
    return literals.Build(lengths, kMostSymbols, HuffmanCode::Kind::Symbols) &&
           distances.Build(distanceLengths, 32, HuffmanCode::Kind::Symbols);
}

bool DynamicCodes(BitReader& bits, HuffmanCode& literals, HuffmanCode& distances, InflateVariant variant) {
    std::uint32_t literalCount = 0, distanceCount = 0, lengthCodeCount = 0;
    // The counts are stored less 257, 1 and 4; five bits allow up to 288 literal lengths, but only
    // 286 pass.
    if (!bits.Take(5, literalCount) || !bits.Take(5, distanceCount) || !bits.Take(4, lengthCodeCount)) return false;
    literalCount += 257;
    distanceCount += 1;
    lengthCodeCount += 4;
    if (literalCount > 286 || distanceCount > (variant == InflateVariant::Deflate64 ? 32u : 30u)) return false;
    // One array serves both tables because a repeat may run from the literal lengths into the
    // distance lengths; before that it holds the 19 code-length lengths.
    std::uint8_t lengths[kMostSymbols + 32] = {};
    for (unsigned i = 0; i < lengthCodeCount; ++i) {
        std::uint32_t length = 0;
        if (!bits.Take(3, length)) return false;
        lengths[kCodeLengthOrder[i]] = static_cast<std::uint8_t>(length);
    }
    HuffmanCode lengthCode;
    if (!lengthCode.Build(lengths, 19, HuffmanCode::Kind::CodeLengths)) return false;
    const unsigned total = literalCount + distanceCount;
    std::memset(lengths, 0, sizeof lengths);
    for (unsigned i = 0; i < total;) {
        const int symbol = lengthCode.Decode(bits);
        if (symbol < 0) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint32_t repeat = 0;
        std::uint8_t value = 0;
        // Symbol 16 repeats the previous length 3 to 6 times; 17 and 18 give zeros 3 to 10 and 11
        // to 138 times (127 + 11 = 138).
        if (symbol == 16) {
            if (i == 0 || !bits.Take(2, repeat)) return false;
            value = lengths[i - 1];
            repeat += 3;
        } else if (!bits.Take(symbol == 17 ? 3 : 7, repeat)) {
            return false;
        } else {
            repeat += symbol == 17 ? 3 : 11;
        }
        if (repeat > total - i) return false;
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    // Without a code for symbol 256, the block could never end.
    if (lengths[kEndOfBlock] == 0) return false;
    return literals.Build(lengths, literalCount, HuffmanCode::Kind::Symbols) &&
           distances.Build(lengths + literalCount, distanceCount, HuffmanCode::Kind::Symbols);
}

}  // namespace

// Allocates only on the first call; later calls reuse the buffer.
bool Inflater::Allocate() { return buffer_.size() || buffer_.AllocateUnfilled(Output::Capacity()); }

Inflater::Result Inflater::Inflate(ByteSource& input, InflateVariant variant,
                                   const std::function<bool(const std::uint8_t*, size_t)>& out) {
    if (!buffer_.size()) return Result::Damaged;
    BitReader bits(input);
    Output output(buffer_.data(), out);
    HuffmanCode literals, distances;
    for (bool last = false; !last;) {
        std::uint32_t header = 0;
        // Bit 0 marks the last block, and the next two bits pick stored, fixed or dynamic; type 3
        // falls to default and stays Damaged.
        if (!bits.Take(3, header)) return Result::Damaged;
        last = header & 1;
        Step step = Step::Damaged;
        switch (header >> 1) {
            case 0:
                step = Stored(bits, output);
                break;
            case 1:
                if (FixedCodes(literals, distances)) step = Codes(bits, output, literals, distances, variant);
                break;
            case 2:
                if (DynamicCodes(bits, literals, distances, variant))
                    step = Codes(bits, output, literals, distances, variant);
                break;
            default:
                break;
        }
        if (step == Step::Stopped) return Result::Stopped;
        if (step == Step::Damaged) return Result::Damaged;
    }
    // Passes on the last partial run; a false answer here still yields Stopped.
    return output.HandOn() ? Result::End : Result::Stopped;
}

}  // namespace archiver
