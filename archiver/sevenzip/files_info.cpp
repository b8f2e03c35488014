#include "sevenzip/files_info.h"

namespace archiver {
namespace {

// How often the long loops look at the stop flag.
constexpr std::uint64_t kStopCheckEvery = 1u << 16;

// The body of one file property, where it lies in the header.
struct Property {
    const std::uint8_t* body = nullptr;
    std::uint64_t size = 0;
    bool Present() const { return body != nullptr; }
};

struct FileProperties {
    Property emptyStream, emptyFile, anti, names, mtime, attributes;
};

std::uint64_t BitBytes(std::uint64_t bits) { return bits / 8 + (bits % 8 != 0); }

// Finds the property bodies of a files block; each is kept once.
bool FindProperties(HeaderBytes& reader, FileProperties& found) {
    for (;;) {
        const std::uint8_t type = reader.Byte();
        if (!reader.Ok()) return false;
        if (type == kEnd) return true;
        const std::uint64_t size = reader.Number();
        const std::uint8_t* body = reader.Bytes(size);
        if (!body) return false;
        Property* slot = nullptr;
        switch (type) {
            case kEmptyStream:
                slot = &found.emptyStream;
                break;
            case kEmptyFile:
                slot = &found.emptyFile;
                break;
            case kAnti:
                slot = &found.anti;
                break;
            case kName:
                slot = &found.names;
                break;
            case kMTime:
                slot = &found.mtime;
                break;
            case kWinAttributes:
                slot = &found.attributes;
                break;
            default:
                break;  // times and properties this library does not use
        }
        if (slot) {
            if (slot->Present()) return false;
            *slot = {body, size};
        }
    }
}

template <typename Emit>
void ForEachCodePoint(const std::uint8_t* data, std::uint64_t units, Emit emit) {
    auto unit = [data](std::uint64_t i) { return data[2 * i] | (std::uint32_t{data[2 * i + 1]} << 8); };
    for (std::uint64_t i = 0; i < units; ++i) {
        std::uint32_t c = unit(i);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // an unpaired half
        }
        emit(c);
    }
}

// The names, one per file, each ending in a zero unit: measured before any
// memory is taken for them, then written into one block of the right size.
class NameList {
public:
    explicit NameList(const Property& names) : names_(names) {}

    // Ok when the block holds `count` names; `total` their UTF-8 length.
    SevenZipRead Measure(std::uint64_t count, std::uint64_t& total, const std::atomic<bool>& stop) const {
        if (names_.size == 0) return SevenZipRead::Damaged;
        if (names_.body[0] != 0) return SevenZipRead::UnsupportedHeader;  // names kept in another stream
        total = 0;
        std::uint64_t at = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t end = End(at);
            if (end == Units()) return SevenZipRead::Damaged;
            total += Utf16ToUtf8(Start() + 2 * at, end - at, nullptr);
            at = end + 1;
            if (i % kStopCheckEvery == 0 && stop.load(std::memory_order_relaxed)) return SevenZipRead::Stopped;
        }
        return total <= UINT32_MAX ? SevenZipRead::Ok : SevenZipRead::Damaged;
    }

    // Writes the names of a measured block.
    void Write(SevenZipArchive& archive) const {
        std::uint64_t at = 0, offset = 0;
        for (SevenZipFile& file : archive.files) {
            const std::uint64_t end = End(at);
            const std::uint64_t size = Utf16ToUtf8(Start() + 2 * at, end - at, archive.names.data() + offset);
            file.nameOffset = static_cast<std::uint32_t>(offset);
            file.nameSize = static_cast<std::uint32_t>(size);
            offset += size;
            at = end + 1;
        }
    }

private:
    const std::uint8_t* Start() const { return names_.body + 1; }
    std::uint64_t Units() const { return (names_.size - 1) / 2; }
    // The zero unit that ends the name at unit `at`, or Units() when none does.
    std::uint64_t End(std::uint64_t at) const {
        const std::uint8_t* start = Start();
        while (at < Units() && (start[2 * at] | start[2 * at + 1]) != 0) ++at;
        return at;
    }

    const Property& names_;
};

// A value for some files: which ones have it, then the values in file order
// (kept in the header itself, never in another stream). Checked for room
// before any file is.
SevenZipRead CheckFileValues(const Property& property, std::uint64_t count, std::uint64_t valueSize) {
    if (!property.Present()) return SevenZipRead::Ok;
    HeaderBytes values(property.body, property.size);
    const HeaderBits defined = HeaderBits::ReadDefined(values, count);
    if (values.Byte() != 0) return values.Ok() ? SevenZipRead::UnsupportedHeader : SevenZipRead::Damaged;
    std::uint64_t given = 0;
    for (std::uint64_t i = 0; i < count && values.Ok(); ++i) given += defined[i];
    return values.Ok() && given <= values.Left() / valueSize ? SevenZipRead::Ok : SevenZipRead::Damaged;
}

template <typename Store>
void ReadFileValues(const Property& property, SevenZipArchive& archive, Store store) {
    if (!property.Present()) return;
    HeaderBytes values(property.body, property.size);
    const HeaderBits defined = HeaderBits::ReadDefined(values, archive.files.size());
    values.Byte();
    for (std::uint64_t i = 0; i < archive.files.size(); ++i)
        if (defined[i]) store(values, archive.files[i]);
}

// A bit vector of `count` bits that must fit its property (absent: all clear).
bool BitsOf(const Property& property, std::uint64_t count, HeaderBits& bits) {
    if (!property.Present()) return true;
    if (property.size < BitBytes(count)) return false;
    HeaderBytes reader(property.body, property.size);
    bits = HeaderBits::Read(reader, count);
    return reader.Ok();
}

}  // namespace

std::uint64_t Utf16ToUtf8(const std::uint8_t* data, std::uint64_t units, char* out) {
    std::uint64_t size = 0;
    auto put = [&](std::uint32_t byte) {
        if (out) out[size] = static_cast<char>(byte);
        ++size;
    };
    ForEachCodePoint(data, units, [&](std::uint32_t c) {
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    });
    return size;
}

SevenZipRead ReadFilesInfo(HeaderBytes& reader, std::uint64_t streamCount, SevenZipArchive& archive,
                           const std::atomic<bool>& stop) {
    const std::uint64_t count = reader.Number();
    FileProperties found;
    if (!reader.Ok() || !FindProperties(reader, found)) return SevenZipRead::Damaged;
    // Before anything is allocated, the count must fit what the block holds:
    // a name takes two bytes at least; without names (an archive made from a
    // stream) every file holds data of its own.
    const std::uint64_t most =
        found.names.Present() ? (found.names.size > 0 ? (found.names.size - 1) / 2 : 0) : streamCount;
    if (count > most) return SevenZipRead::Damaged;
    HeaderBits emptyStream, emptyFile, anti;
    if (!BitsOf(found.emptyStream, count, emptyStream)) return SevenZipRead::Damaged;
    std::uint64_t emptyCount = 0;
    for (std::uint64_t i = 0; i < count; ++i) emptyCount += emptyStream[i];
    if (count - emptyCount != streamCount) return SevenZipRead::Damaged;  // a stream without its file, or the reverse
    if (!BitsOf(found.emptyFile, emptyCount, emptyFile) || !BitsOf(found.anti, emptyCount, anti))
        return SevenZipRead::Damaged;
    const NameList names(found.names);
    std::uint64_t nameBytes = 0;
    for (const SevenZipRead checked :
         {found.names.Present() ? names.Measure(count, nameBytes, stop) : SevenZipRead::Ok,
          CheckFileValues(found.mtime, count, 8), CheckFileValues(found.attributes, count, 4)})
        if (checked != SevenZipRead::Ok) return checked;

    if (!archive.files.Allocate(count) || !archive.names.AllocateUnfilled(nameBytes)) return SevenZipRead::Damaged;
    if (found.names.Present()) names.Write(archive);
    ReadFileValues(found.mtime, archive, [](HeaderBytes& values, SevenZipFile& file) {
        file.mtimeDefined = true;
        file.mtime = values.UInt64();
    });
    ReadFileValues(found.attributes, archive, [](HeaderBytes& values, SevenZipFile& file) {
        file.attributesDefined = true;
        file.attributes = values.UInt32();
    });
    std::uint64_t stream = 0, empty = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i % kStopCheckEvery == 0 && stop.load(std::memory_order_relaxed)) return SevenZipRead::Stopped;
        SevenZipFile& file = archive.files[i];
        if (!emptyStream[i]) {
            file.hasStream = true;
            file.stream = stream++;
        } else {
            file.isAnti = anti[empty];
            file.isDirectory = !emptyFile[empty];
            ++empty;
        }
        // An item with data is a file, whatever its attributes say (as 7-Zip
        // reads it): a folder would drop the data.
        if (!file.hasStream && file.attributesDefined && (file.attributes & 0x10)) file.isDirectory = true;
    }
    return SevenZipRead::Ok;
}

}  // namespace archiver
