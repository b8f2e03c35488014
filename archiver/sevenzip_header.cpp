/*
 * Parses the 7z start header and the header it points to into an archive's folders, streams and
 * files. ReadSevenZipArchive checks the start header's CRC and bounds and reads the next header;
 * while that is an encoded header, it decodes the one folder described there with DecodeWhole and
 * starts over, accepting up to three layers of encoding. ReadHeader walks the tagged sections:
 * ReadStreamsInfo fills folders, their pack offsets and the per-file streams in a StreamsInfo, and
 * ReadFilesInfo then gives each file with data the next stream. All parsing goes through
 * ByteReader; its failures give Damaged, while coders or layouts this code does not take give
 * Unsupported.
 */
#include "sevenzip_header.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "lzma_decode.h"
#include "positioned_io.h"

namespace archiver {
namespace {

// Ids that open each section and property of the header.
enum : std::uint8_t {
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

constexpr std::uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
// Signature in bytes 0 to 5, byte 6 checked for zero, then from byte 8 the CRC of bytes 12 to 31
// and the next header's offset, size and CRC.
constexpr std::uint64_t kSignatureHeaderSize = 32;
// Caps the next header and each decoded header, so a size field cannot make the reader allocate
// more than 256 MiB.
constexpr std::uint64_t kMaxHeaderSize = 256u << 20;
// Caps coders per folder and streams per coder.
constexpr std::uint64_t kMaxCoders = 64;

// Reads the header's bytes; any read past the end marks the reader failed
// and gives zeros, so that parsing runs out quickly and is then refused.
class ByteReader {
public:
    ByteReader(const std::uint8_t* data, std::uint64_t size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    // at_ never passes size_, so this never underflows.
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
    // Returns a pointer into the caller's data, valid as long as that data is; gives nullptr and
    // fails when fewer than count bytes remain.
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
    // Little-endian, like UInt64.
    std::uint32_t UInt32() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= std::uint32_t{Byte()} << (8 * i);
        return value;
    }
    std::uint64_t UInt64() {
        std::uint64_t value = 0;
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{Byte()} << (8 * i);
        return value;
    }
    // The format's variable-length number: the leading one-bits of the first
    // byte say how many more bytes follow (little-endian); the rest of the
    // first byte gives the highest bits.
    std::uint64_t Number() {
        // For 0x81 0x23: bit 0x80 is set, so 0x23 is read; bit 0x40 is clear, so the low six bits
        // of 0x81 go above it, giving 0x123. A first byte of 0xFF reads all eight bytes that
        // follow.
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
    // A count of items that each take at least `minimumBits` of what is left.
    std::uint64_t Count(std::uint64_t minimumBits = 8) {
        const std::uint64_t count = Number();
        // With 10 bytes left and 8 bits per item, at most 11 is allowed; a larger count fails and
        // 0 is returned, so no vector is sized from a huge number.
        if (count > Left() * 8 / minimumBits + 1) Fail();
        return Ok() ? count : 0;
    }

private:
    const std::uint8_t* data_;
    std::uint64_t size_;
    std::uint64_t at_ = 0;
    bool ok_ = true;
};

// Bits run from the most significant bit of each byte; a count of 10 reads two bytes and leaves
// the last six bits unused.
std::vector<bool> ReadBits(ByteReader& reader, std::uint64_t count) {
    std::vector<bool> bits(count);
    std::uint8_t byte = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i % 8 == 0) byte = reader.Byte();
        bits[i] = (byte & (0x80 >> (i % 8))) != 0;
    }
    return bits;
}

// "All defined" byte, else one bit per item.
std::vector<bool> ReadDefined(ByteReader& reader, std::uint64_t count) {
    // A nonzero first byte means every item is defined and no bit field follows.
    if (reader.Byte() != 0) return std::vector<bool>(count, true);
    return ReadBits(reader, count);
}

struct Digests {
    std::vector<bool> defined;
    std::vector<std::uint32_t> values;
};

// Values are read only for defined items; the rest stay 0.
Digests ReadDigests(ByteReader& reader, std::uint64_t count) {
    Digests digests;
    digests.defined = ReadDefined(reader, count);
    digests.values.resize(count);
    for (std::uint64_t i = 0; i < count && reader.Ok(); ++i)
        if (digests.defined[i]) digests.values[i] = reader.UInt32();
    return digests;
}

struct StreamsInfo {
    std::uint64_t packPosition = 0;
    std::vector<std::uint64_t> packSizes;
    std::vector<SevenZipFolder> folders;
    bool haveSubStreams = false;
    std::vector<std::uint64_t> streamCounts;
    std::vector<SevenZipStream> streams;
};

void ReadPackInfo(ByteReader& reader, StreamsInfo& info) {
    // Relative to the end of the 32-byte start header; ReadStreamsInfo adds the 32.
    info.packPosition = reader.Number();
    const std::uint64_t count = reader.Count();
    info.packSizes.assign(count, 0);
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok() || id == kEnd) return;
        if (id == kSize) {
            for (auto& size : info.packSizes) size = reader.Number();
        } else if (id == kCrc) {
            // Checksums of packed streams are read past and not kept.
            ReadDigests(reader, count);
        } else {
            // Failing the reader makes the next Byte end the loop.
            reader.Fail();
        }
    }
}

// Returns false for a malformed folder, while alternative-method coders only set unsupported, so
// callers can tell the two apart. A coder without flag 0x10 keeps SevenZipCoder's default stream
// counts. With one coder of one input and one output: no bind pairs, one pack stream, main output
// 0.
bool ReadFolder(ByteReader& reader, SevenZipFolder& folder, bool& unsupported) {
    const std::uint64_t coders = reader.Number();
    if (coders == 0 || coders > kMaxCoders) return false;
    std::uint64_t inputs = 0, outputs = 0;
    for (std::uint64_t i = 0; i < coders && reader.Ok(); ++i) {
        SevenZipCoder coder;
        const std::uint8_t flags = reader.Byte();
        if (flags & 0x80) unsupported = true;  // alternative methods: no longer written by anyone
        // The low four flag bits give the length of the coder id.
        const std::uint8_t* id = reader.Bytes(flags & 0x0F);
        if (id) coder.id.assign(id, id + (flags & 0x0F));
        if (flags & 0x10) {
            coder.inStreams = reader.Number();
            coder.outStreams = reader.Number();
            if (coder.inStreams > kMaxCoders || coder.outStreams > kMaxCoders) return false;
        }
        if (flags & 0x20) {
            const std::uint64_t size = reader.Number();
            const std::uint8_t* properties = reader.Bytes(size);
            if (properties) coder.properties.assign(properties, properties + size);
        }
        inputs += coder.inStreams;
        outputs += coder.outStreams;
        folder.coders.push_back(std::move(coder));
    }
    if (!reader.Ok() || outputs == 0) return false;
    // Every output but one feeds another coder's input through a bind pair.
    folder.bindPairs = outputs - 1;
    std::vector<bool> boundOutput(outputs, false);
    for (std::uint64_t i = 0; i < folder.bindPairs; ++i) {
        const std::uint64_t in = reader.Number();
        const std::uint64_t out = reader.Number();
        if (in >= inputs || out >= outputs) return false;
        boundOutput[out] = true;
    }
    // The inputs not bound are the folder's pack streams, and there must be at least one.
    if (inputs < folder.bindPairs + 1) return false;
    folder.packStreamCount = inputs - folder.bindPairs;
    if (folder.packStreamCount > 1)
        for (std::uint64_t i = 0; i < folder.packStreamCount; ++i) reader.Number();
    folder.unpackSizes.assign(outputs, 0);
    for (std::uint64_t i = 0; i < outputs; ++i)
        if (!boundOutput[i]) folder.mainOutput = i;
    return reader.Ok();
}

void ReadUnpackInfo(ByteReader& reader, StreamsInfo& info, bool& unsupported) {
    if (reader.Byte() != kFolder) return reader.Fail();
    const std::uint64_t count = reader.Count();
    if (reader.Byte() != 0) {  // folders kept in another stream
        unsupported = true;
        return reader.Fail();
    }
    info.folders.resize(count);
    for (auto& folder : info.folders)
        if (!ReadFolder(reader, folder, unsupported)) return reader.Fail();
    if (reader.Byte() != kCodersUnpackSize) return reader.Fail();
    for (auto& folder : info.folders) {
        for (auto& size : folder.unpackSizes) size = reader.Number();
        // A folder's size is that of its main output; the other outputs' sizes stay in
        // unpackSizes.
        folder.unpackSize = folder.unpackSizes[folder.mainOutput];
    }
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok() || id == kEnd) return;
        // Only checksums may follow the sizes.
        if (id != kCrc) return reader.Fail();
        const Digests digests = ReadDigests(reader, count);
        for (std::uint64_t i = 0; i < count && reader.Ok(); ++i) {
            info.folders[i].crcDefined = digests.defined[i];
            info.folders[i].crc = digests.values[i];
        }
    }
}

// Sizes of each folder's files: all but the last are listed, the last takes
// what remains of the folder.
bool FillStreamSizes(StreamsInfo& info, ByteReader* listed) {
    info.streams.clear();
    for (std::uint64_t f = 0; f < info.folders.size(); ++f) {
        const std::uint64_t count = info.streamCounts[f];
        if (count == 0) continue;
        // A 100-byte folder with 3 streams listed as 30 and 50 gives (0, 30), (30, 50) and (80,
        // 20). A listed size above what remains fails.
        std::uint64_t used = 0;
        for (std::uint64_t s = 0; s + 1 < count; ++s) {
            // Several streams but no size list: their sizes cannot be known.
            if (!listed) return false;
            const std::uint64_t size = listed->Number();
            if (size > info.folders[f].unpackSize - used) return false;
            info.streams.push_back({f, used, size, false, 0});
            used += size;
        }
        info.streams.push_back({f, used, info.folders[f].unpackSize - used, false, 0});
    }
    return !listed || listed->Ok();
}

// Counts default to one stream per folder. Sizes are filled at the first id after the counts, from
// the list if that id is kSize, else derived, which works only for one stream per folder; a folder
// counted 0 gets no stream.
void ReadSubStreamsInfo(ByteReader& reader, StreamsInfo& info) {
    info.haveSubStreams = true;
    info.streamCounts.assign(info.folders.size(), 1);
    bool sized = false;
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok()) return;
        if (id == kNumUnpackStream) {
            for (auto& count : info.streamCounts) {
                count = reader.Number();
                // Capped by the bytes left, so a bad count fails before any vector is sized from
                // it.
                if (count > reader.Left() * 8 + info.folders.size() + 1) return reader.Fail();
            }
            continue;
        }
        if (!sized) {
            if (!FillStreamSizes(info, id == kSize ? &reader : nullptr)) return reader.Fail();
            sized = true;
            if (id == kSize) continue;
        }
        if (id == kEnd) break;
        if (id != kCrc) return reader.Fail();
        // Checksums for the files whose checksum the folder does not give.
        std::uint64_t unknown = 0;
        for (std::uint64_t f = 0; f < info.folders.size(); ++f)
            if (!(info.streamCounts[f] == 1 && info.folders[f].crcDefined)) unknown += info.streamCounts[f];
        const Digests digests = ReadDigests(reader, unknown);
        std::uint64_t next = 0, streamIndex = 0;
        for (std::uint64_t f = 0; f < info.folders.size() && reader.Ok(); ++f) {
            const bool known = info.streamCounts[f] == 1 && info.folders[f].crcDefined;
            for (std::uint64_t s = 0; s < info.streamCounts[f]; ++s, ++streamIndex) {
                if (known) continue;
                // Checksums come in stream order, skipping streams whose checksum the folder gave.
                info.streams[streamIndex].crcDefined = digests.defined[next];
                info.streams[streamIndex].crc = digests.values[next];
                ++next;
            }
        }
    }
}

bool ReadStreamsInfo(ByteReader& reader, StreamsInfo& info, bool& unsupported) {
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok()) return false;
        if (id == kEnd) break;
        if (id == kPackInfo)
            ReadPackInfo(reader, info);
        else if (id == kUnpackInfo)
            ReadUnpackInfo(reader, info, unsupported);
        else if (id == kSubStreamsInfo)
            ReadSubStreamsInfo(reader, info);
        else
            return false;
        if (!reader.Ok()) return false;
    }
    // Without a SubStreamsInfo section each folder holds one stream of its full size.
    if (!info.haveSubStreams) {
        info.streamCounts.assign(info.folders.size(), 1);
        FillStreamSizes(info, nullptr);
    }
    // A folder giving its one file's checksum gives it for that file.
    std::uint64_t streamIndex = 0;
    for (std::uint64_t f = 0; f < info.folders.size(); ++f) {
        if (info.streamCounts[f] == 1 && info.folders[f].crcDefined && streamIndex < info.streams.size()) {
            info.streams[streamIndex].crcDefined = true;
            info.streams[streamIndex].crc = info.folders[f].crc;
        }
        streamIndex += info.streamCounts[f];
    }
    // Where each folder's pack streams lie.
    std::uint64_t pack = 0, offset = kSignatureHeaderSize + info.packPosition;
    // The sum wrapped around.
    if (offset < info.packPosition) return false;
    std::uint64_t packIndex = 0;
    for (auto& folder : info.folders) {
        folder.packOffset = offset;
        folder.packSize = 0;
        for (std::uint64_t i = 0; i < folder.packStreamCount; ++i, ++packIndex) {
            if (packIndex >= info.packSizes.size()) return false;
            pack = info.packSizes[packIndex];
            // Refuses offsets that would wrap.
            if (pack > UINT64_MAX - offset) return false;
            folder.packSize += pack;
            offset += pack;
        }
    }
    return true;
}

// Reads little-endian UTF-16 units into UTF-8. A high half followed by a low half joins: D83D DE00
// gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes. A half without its
// partner becomes U+FFFD.
std::string Utf16ToUtf8(const std::uint8_t* data, std::uint64_t units) {
    std::string text;
    for (std::uint64_t i = 0; i < units; ++i) {
        std::uint32_t c = data[2 * i] | (std::uint32_t{data[2 * i + 1]} << 8);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) {
            const std::uint32_t low = data[2 * i + 2] | (std::uint32_t{data[2 * i + 3]} << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;  // an unpaired half
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | (c >> 6));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | (c >> 12));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (c >> 18));
            text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// Each name is UTF-16 ending in a zero unit; a name missing its end fails the whole list.
bool ReadNames(ByteReader& reader, std::vector<SevenZipFile>& files) {
    if (reader.Byte() != 0) return false;  // names kept in another stream
    for (auto& file : files) {
        const std::uint8_t* start = nullptr;
        std::uint64_t units = 0;
        for (;;) {
            const std::uint8_t* unit = reader.Bytes(2);
            if (!unit) return false;
            if (!start) start = unit;
            if (unit[0] == 0 && unit[1] == 0) break;
            ++units;
        }
        // For an empty name start points at the zero unit and units is 0.
        file.name = Utf16ToUtf8(start, units);
    }
    return true;
}

// A value for some files: which ones have it, then the values in file order
// (kept in the header itself, never in another stream).
template <typename Store>
bool ReadFileValues(ByteReader& property, std::vector<SevenZipFile>& files, Store store) {
    const std::vector<bool> defined = ReadDefined(property, files.size());
    if (property.Byte() != 0) return false;
    for (std::uint64_t i = 0; i < files.size() && property.Ok(); ++i)
        if (defined[i]) store(property, files[i]);
    return property.Ok();
}

// Each property carries its size and is parsed by its own ByteReader over just those bytes, so
// unknown ones are passed over whole and an overrun stays inside the property. Empty-file and anti
// bits index only the empty-stream entries; the other files take streams in order, and their count
// must equal the streams'.
bool ReadFilesInfo(ByteReader& reader, SevenZipArchive& archive, const StreamsInfo& info) {
    // Count(1): each file takes at least one bit, so up to eight files per byte left.
    const std::uint64_t count = reader.Count(1);
    archive.files.resize(count);
    // Without kEmptyStream every file has a stream.
    std::vector<bool> emptyStream(count, false), emptyFile, anti;
    std::uint64_t emptyCount = 0;
    for (;;) {
        const std::uint8_t type = reader.Byte();
        if (!reader.Ok()) return false;
        if (type == kEnd) break;
        const std::uint64_t size = reader.Number();
        const std::uint8_t* body = reader.Bytes(size);
        if (!body) return false;
        ByteReader property(body, size);
        switch (type) {
            case kEmptyStream:
                emptyStream = ReadBits(property, count);
                emptyCount = 0;
                for (bool empty : emptyStream) emptyCount += empty;
                break;
            case kEmptyFile:
                // Sized by emptyCount, so these bits count only when kEmptyStream came first.
                emptyFile = ReadBits(property, emptyCount);
                break;
            case kAnti:
                anti = ReadBits(property, emptyCount);
                break;
            case kName:
                if (!ReadNames(property, archive.files)) return false;
                break;
            case kMTime:
                if (!ReadFileValues(property, archive.files, [](ByteReader& values, SevenZipFile& file) {
                        file.mtimeDefined = true;
                        file.mtime = values.UInt64();
                    }))
                    return false;
                break;
            case kWinAttributes:
                if (!ReadFileValues(property, archive.files, [](ByteReader& values, SevenZipFile& file) {
                        file.attributesDefined = true;
                        file.attributes = values.UInt32();
                    }))
                    return false;
                break;
            default:
                break;  // times and properties this library does not use
        }
        if (!property.Ok()) return false;
    }
    std::uint64_t stream = 0, empty = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        SevenZipFile& file = archive.files[i];
        if (!emptyStream[i]) {
            if (stream >= info.streams.size()) return false;
            file.hasStream = true;
            file.stream = stream++;
        } else {
            // An empty-stream entry not marked as an empty file is taken as a directory.
            const bool isFile = empty < emptyFile.size() && emptyFile[empty];
            file.isAnti = empty < anti.size() && anti[empty];
            file.isDirectory = !isFile;
            ++empty;
        }
        // Attribute bit 0x10 also marks a directory, even for an entry with data.
        if (file.attributesDefined && (file.attributes & 0x10)) file.isDirectory = true;
    }
    // Every stream must belong to exactly one file.
    return stream == info.streams.size();
}

// Walks the header's top-level sections. An unsupported feature seen inside a folder gives
// Unsupported even when parsing went on, rather than Damaged.
SevenZipRead ReadHeader(ByteReader& reader, SevenZipArchive& archive) {
    StreamsInfo info;
    bool unsupported = false;
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok()) return SevenZipRead::Damaged;
        if (id == kEnd) break;
        if (id == kArchiveProperties) {
            // Each archive property is a type byte and a sized body, ending at type 0; all are
            // skipped.
            for (std::uint8_t type = reader.Byte(); type != 0 && reader.Ok(); type = reader.Byte())
                reader.Skip(reader.Number());
        } else if (id == kAdditionalStreamsInfo) {
            return SevenZipRead::Unsupported;
        } else if (id == kMainStreamsInfo) {
            if (!ReadStreamsInfo(reader, info, unsupported))
                return unsupported ? SevenZipRead::Unsupported : SevenZipRead::Damaged;
        } else if (id == kFilesInfo) {
            if (!ReadFilesInfo(reader, archive, info)) return SevenZipRead::Damaged;
        } else {
            return SevenZipRead::Damaged;
        }
    }
    if (unsupported) return SevenZipRead::Unsupported;
    // Streams with no file to hold them count as damage.
    if (archive.files.empty() && !info.streams.empty()) return SevenZipRead::Damaged;
    archive.folders = std::move(info.folders);
    archive.streams = std::move(info.streams);
    return SevenZipRead::Ok;
}

std::uint32_t Crc(const std::uint8_t* data, std::uint64_t size) {
    return static_cast<std::uint32_t>(::crc32_z(0, data, size));
}

}  // namespace

// Property p gives (2 or 3) << (p / 2 + 11): 0 gives 4096, 1 gives 6144, 18 gives 2 MiB. 40 gives
// 0xFFFFFFFF and anything above gives 0, which PlanFolder refuses.
std::uint64_t Lzma2DictionarySize(std::uint8_t property) {
    if (property > 40) return 0;
    if (property == 40) return 0xFFFFFFFFu;
    return (std::uint64_t{2} | (property & 1u)) << (property / 2 + 11);
}

// With attribute bit 0x8000 set, the top 16 bits are taken as a Unix mode, file type included.
// Otherwise a 0755 directory or 0644 file, with bit 0x01 clearing the write bits, so 0644 becomes
// 0444.
std::uint32_t SevenZipUnixMode(const SevenZipFile& file) {
    if (file.attributesDefined && (file.attributes & 0x8000)) return file.attributes >> 16;
    std::uint32_t mode = file.isDirectory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    if (file.attributesDefined && (file.attributes & 0x01)) mode &= ~0222u;  // read-only
    return mode;
}

// NotSevenZip only when the file is too short or the signature does not match; a start header
// failing its CRC is Damaged.
SevenZipRead ReadSevenZipArchive(int fd, SevenZipArchive& archive) {
    archive = SevenZipArchive{};
    struct stat status;
    if (::fstat(fd, &status) != 0) return SevenZipRead::Damaged;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    std::uint8_t start[kSignatureHeaderSize];
    if (fileSize < kSignatureHeaderSize || !ReadAt(fd, start, kSignatureHeaderSize, 0) ||
        std::memcmp(start, kSignature, sizeof kSignature) != 0)
        return SevenZipRead::NotSevenZip;
    if (start[6] != 0) return SevenZipRead::Unsupported;
    ByteReader fields(start + 8, kSignatureHeaderSize - 8);
    const std::uint32_t startCrc = fields.UInt32();
    // The start CRC covers bytes 12 to 31: the next header's offset, size and CRC.
    if (Crc(start + 12, 20) != startCrc) return SevenZipRead::Damaged;
    const std::uint64_t nextOffset = fields.UInt64();
    const std::uint64_t nextSize = fields.UInt64();
    const std::uint32_t nextCrc = fields.UInt32();
    // A zero-size next header leaves archive with no folders, streams or files.
    if (nextSize == 0) return SevenZipRead::Ok;  // an empty archive
    // The next header's offset counts from byte 32; each check is written so that no sum
    // overflows.
    if (nextSize > kMaxHeaderSize || nextOffset > fileSize || nextSize > fileSize - kSignatureHeaderSize ||
        kSignatureHeaderSize + nextOffset > fileSize - nextSize)
        return SevenZipRead::Damaged;
    std::vector<std::uint8_t> header(nextSize);
    if (!ReadAt(fd, header.data(), header.size(), kSignatureHeaderSize + nextOffset) ||
        Crc(header.data(), nextSize) != nextCrc)
        return SevenZipRead::Damaged;

    // An encoded header is a small archive of its own: one folder holding the
    // real header. It may in principle be encoded again.
    for (int depth = 0; depth < 4; ++depth) {
        // Each round either parses a plain header or decodes an encoded one into header and goes
        // round again; after four encoded rounds the result is Damaged.
        ByteReader reader(header.data(), header.size());
        const std::uint8_t id = reader.Byte();
        if (id == kHeader) return ReadHeader(reader, archive);
        if (id != kEncodedHeader) return SevenZipRead::Damaged;
        StreamsInfo info;
        bool unsupported = false;
        if (!ReadStreamsInfo(reader, info, unsupported))
            return unsupported ? SevenZipRead::Unsupported : SevenZipRead::Damaged;
        // An encoded header's streams info must describe exactly one folder.
        if (info.folders.size() != 1) return SevenZipRead::Damaged;
        const SevenZipFolder& folder = info.folders[0];
        if (folder.coders.size() != 1 || folder.packStreamCount != 1) return SevenZipRead::Unsupported;
        // Sizes are capped before either buffer is allocated.
        if (folder.packSize > kMaxHeaderSize || folder.unpackSize > kMaxHeaderSize || folder.packOffset > fileSize ||
            folder.packSize > fileSize - folder.packOffset)
            return SevenZipRead::Damaged;
        std::vector<std::uint8_t> packed(folder.packSize);
        if (!ReadAt(fd, packed.data(), packed.size(), folder.packOffset)) return SevenZipRead::Damaged;
        std::vector<std::uint8_t> unpacked(folder.unpackSize);
        const DecodeResult decoded =
            DecodeWhole(folder.coders[0], packed.data(), packed.size(), unpacked.data(), unpacked.size());
        if (decoded == DecodeResult::Unsupported) return SevenZipRead::Unsupported;
        if (decoded != DecodeResult::Ok) return SevenZipRead::Damaged;
        // The folder's CRC, when given, covers the decoded header.
        if (folder.crcDefined && Crc(unpacked.data(), unpacked.size()) != folder.crc) return SevenZipRead::Damaged;
        header = std::move(unpacked);
    }
    return SevenZipRead::Damaged;
}

}  // namespace archiver
