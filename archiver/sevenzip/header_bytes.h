// Reading the bytes of a 7z header: numbers, counts bounded by what is left,
// and bit vectors read in place.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "sevenzip/header.h"

namespace archiver {

// The ids that open each part of a header.
enum SevenZipId : std::uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kAnti = 0x10,
    kName = 0x11,
    kMTime = 0x14,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
};

// Any read past the end marks the reader failed and gives zeros, so that
// parsing runs out quickly and is then refused.
class HeaderBytes {
public:
    HeaderBytes(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    std::uint64_t Left() const { return size_ - at_; }
    void Fail() {
        ok_ = false;
        at_ = size_;
    }

    std::uint8_t Byte() {
        if (at_ >= size_) {
            Fail();
            return 0;
        }
        return data_[at_++];
    }
    // The next `count` bytes, or null (and failed) when fewer are left.
    const std::uint8_t* Bytes(std::uint64_t count) {
        if (count > Left()) {
            Fail();
            return nullptr;
        }
        const std::uint8_t* start = data_ + at_;
        at_ += count;
        return start;
    }
    void Skip(std::uint64_t count) { Bytes(count); }
    std::uint32_t UInt32() {
        const std::uint8_t* bytes = Bytes(4);
        if (!bytes) return 0;
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
        return value;
    }
    std::uint64_t UInt64() {
        const std::uint8_t* bytes = Bytes(8);
        if (!bytes) return 0;
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
        return value;
    }
    // The format's variable-length number: the leading one-bits of the first
    // byte say how many more bytes follow (little-endian); the rest of the
    // first byte gives the highest bits.
    std::uint64_t Number() {
        const std::uint8_t first = Byte();
        std::uint64_t value = 0;
        std::uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i) {
            if ((first & mask) == 0) return value | (std::uint64_t{first & (mask - 1u)} << (8 * i));
            value |= std::uint64_t{Byte()} << (8 * i);
            mask >>= 1;
        }
        return value;
    }
    // A count of items of which each takes at least `bytesEach` of the bytes
    // left; a larger count fails the reader and gives 0.
    std::uint64_t Count(std::uint64_t bytesEach) {
        const std::uint64_t count = Number();
        if (!ok_ || count > Left() / bytesEach) {
            Fail();
            return 0;
        }
        return count;
    }
    // A number that must not exceed `most`.
    std::uint64_t NumberUpTo(std::uint64_t most) {
        const std::uint64_t value = Number();
        if (value > most) Fail();
        return ok_ ? value : 0;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;
    bool ok_ = true;
};

// A vector of one bit per item, the first item in the highest bit of the
// first byte, read where it lies in the header. An absent vector reads as
// all clear, or all set when it stands for "all defined".
class HeaderBits {
public:
    HeaderBits() = default;
    static HeaderBits AllSet() {
        HeaderBits bits;
        bits.all_ = true;
        return bits;
    }
    // The vector of `count` bits at the reader's place; fails the reader
    // when the bytes are missing.
    static HeaderBits Read(HeaderBytes& reader, std::uint64_t count) {
        HeaderBits bits;
        bits.data_ = reader.Bytes(count / 8 + (count % 8 != 0));
        return bits;
    }
    // The "all defined" byte, then the vector unless it is set.
    static HeaderBits ReadDefined(HeaderBytes& reader, std::uint64_t count) {
        if (reader.Byte() != 0) return AllSet();
        return Read(reader, count);
    }
    bool operator[](std::uint64_t i) const {
        if (all_) return true;
        return data_ && (data_[i / 8] & (0x80u >> (i % 8))) != 0;
    }

private:
    const std::uint8_t* data_ = nullptr;
    bool all_ = false;
};

// Reads the parts of a block up to its end mark: the ids of `order` may each
// come once, in that order, and `readPart(id)` reads the part after its id.
// `seen` gets a bit for each part read, by its place in `order`.
template <typename ReadPart>
SevenZipRead ReadParts(HeaderBytes& reader, std::initializer_list<std::uint8_t> order, unsigned& seen,
                       ReadPart readPart) {
    seen = 0;
    unsigned next = 0;  // the place in `order` a part may take
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok()) return SevenZipRead::Damaged;
        if (id == kEnd) return SevenZipRead::Ok;
        unsigned place = next;
        while (place < order.size() && order.begin()[place] != id) ++place;
        if (place == order.size()) return SevenZipRead::Damaged;
        const SevenZipRead read = readPart(id);
        if (read != SevenZipRead::Ok) return read;
        seen |= 1u << place;
        next = place + 1;
    }
}

}  // namespace archiver
