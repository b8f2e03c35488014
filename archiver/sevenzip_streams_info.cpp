#include "sevenzip_streams_info.h"

#include <bitset>

namespace archiver {
namespace {

constexpr std::uint64_t kSignatureHeaderSize = 32;
constexpr std::uint64_t kMaxCoders = 64;        // in one folder
constexpr std::uint64_t kMaxCoderStreams = 64;  // inputs or outputs of one coder
// The least a folder takes in the header: its coder count and one coder's
// flags, and one unpacked size.
constexpr std::uint64_t kFolderBytes = 3;

// Checksums for `count` items: which are given, then those given.
template <typename Store>
void ReadDigests(HeaderBytes& reader, std::uint64_t count, Store store) {
    const HeaderBits defined = HeaderBits::ReadDefined(reader, count);
    for (std::uint64_t i = 0; i < count && reader.Ok(); ++i)
        if (defined[i]) store(i, reader.UInt32());
}

bool ReadPackInfo(HeaderBytes& reader, StreamsInfo& info) {
    info.packPosition = reader.Number();
    // Each pack stream's size takes a byte at least.
    info.packCount = reader.Count(1);
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok()) return false;
        if (id == kEnd) return true;
        if (id == kSize) {
            info.packSizes = reader;
            for (std::uint64_t i = 0; i < info.packCount && reader.Ok(); ++i) reader.Number();
        } else if (id == kCrc) {
            ReadDigests(reader, info.packCount, [](std::uint64_t, std::uint32_t) {});
        } else {
            return false;
        }
    }
}

struct CoderStreams {
    std::uint64_t inputs = 1, outputs = 1;
};

// A coder's method id, flags and streams.
SevenZipRead ReadCoder(HeaderBytes& reader, SevenZipCoder& coder, CoderStreams& streams) {
    const std::uint8_t flags = reader.Byte();
    // 0x80 announced alternative methods, which no writer has used for
    // decades; 0x40 was never given a meaning.
    if (flags & 0xC0) return SevenZipRead::UnsupportedHeader;
    coder.idSize = flags & 0x0F;
    const std::uint8_t* id = reader.Bytes(coder.idSize);
    if (id && coder.idSize <= 8)
        for (unsigned i = 0; i < coder.idSize; ++i) coder.id = (coder.id << 8) | id[i];
    if (flags & 0x10) {
        streams.inputs = reader.NumberUpTo(kMaxCoderStreams);
        streams.outputs = reader.NumberUpTo(kMaxCoderStreams);
    }
    if (flags & 0x20) {
        const std::uint64_t size = reader.Number();
        const std::uint8_t* properties = reader.Bytes(size);
        coder.propertiesKept = size <= sizeof coder.properties;
        if (properties && coder.propertiesKept) {
            coder.propertiesSize = static_cast<std::uint8_t>(size);
            for (std::uint64_t i = 0; i < size; ++i) coder.properties[i] = properties[i];
        }
    }
    return reader.Ok() ? SevenZipRead::Ok : SevenZipRead::Damaged;
}

// The coders of one folder and how their streams are bound together; the
// first coder is kept.
SevenZipRead ReadFolder(HeaderBytes& reader, SevenZipFolder& folder) {
    const std::uint64_t coders = reader.Number();
    if (coders == 0 || coders > kMaxCoders) return SevenZipRead::Damaged;
    std::uint64_t inputs = 0, outputs = 0;
    for (std::uint64_t i = 0; i < coders; ++i) {
        SevenZipCoder coder;
        CoderStreams streams;
        const SevenZipRead read = ReadCoder(reader, coder, streams);
        if (read != SevenZipRead::Ok) return read;
        if (i == 0) {
            folder.coder = coder;
            folder.singleCoder = coders == 1 && streams.inputs == 1 && streams.outputs == 1;
        }
        inputs += streams.inputs;
        outputs += streams.outputs;
    }
    // Every output but one feeds another coder's input; the inputs left over
    // read the pack streams, of which there is one at least.
    if (outputs == 0 || inputs < outputs) return SevenZipRead::Damaged;
    const std::uint64_t bindPairs = outputs - 1;
    std::bitset<kMaxCoders * kMaxCoderStreams> bound;
    for (std::uint64_t i = 0; i < bindPairs; ++i) {
        const std::uint64_t in = reader.Number();
        const std::uint64_t out = reader.Number();
        if (!reader.Ok() || in >= inputs || out >= outputs || bound[out]) return SevenZipRead::Damaged;
        bound[out] = true;
    }
    folder.outputCount = static_cast<std::uint16_t>(outputs);
    folder.packStreamCount = static_cast<std::uint16_t>(inputs - bindPairs);
    if (folder.packStreamCount > 1)
        for (std::uint64_t i = 0; i < folder.packStreamCount; ++i)
            if (reader.Number() >= inputs) return SevenZipRead::Damaged;
    for (std::uint16_t i = 0; i < folder.outputCount; ++i)
        if (!bound[i]) folder.mainOutput = i;
    return reader.Ok() ? SevenZipRead::Ok : SevenZipRead::Damaged;
}

SevenZipRead ReadUnpackInfo(HeaderBytes& reader, std::uint64_t fileSize, StreamsInfo& info) {
    if (reader.Byte() != kFolder) return SevenZipRead::Damaged;
    const std::uint64_t count = reader.Count(kFolderBytes);
    // Every folder reads one pack stream at least, and finds a byte of it
    // in the file.
    if (!reader.Ok() || count > info.packCount || count > fileSize) return SevenZipRead::Damaged;
    if (reader.Byte() != 0) return SevenZipRead::UnsupportedHeader;  // folders kept in another stream
    if (!info.folders.Allocate(count)) return SevenZipRead::Damaged;
    for (SevenZipFolder& folder : info.folders) {
        const SevenZipRead read = ReadFolder(reader, folder);
        if (read != SevenZipRead::Ok) return read;
    }
    if (reader.Byte() != kCodersUnpackSize) return SevenZipRead::Damaged;
    for (SevenZipFolder& folder : info.folders) {
        for (std::uint16_t i = 0; i < folder.outputCount && reader.Ok(); ++i) {
            const std::uint64_t size = reader.Number();
            if (i == folder.mainOutput) folder.unpackSize = size;
        }
    }
    for (;;) {
        const std::uint8_t id = reader.Byte();
        if (!reader.Ok()) return SevenZipRead::Damaged;
        if (id == kEnd) return SevenZipRead::Ok;
        if (id != kCrc) return SevenZipRead::Damaged;
        ReadDigests(reader, count, [&](std::uint64_t i, std::uint32_t crc) {
            info.folders[i].crcDefined = true;
            info.folders[i].crc = crc;
        });
    }
}

// How many files' streams each folder holds. Every stream but a folder's
// last has its size listed, so all but one per folder take a byte at least.
bool ReadStreamCounts(HeaderBytes& reader, StreamsInfo& info) {
    std::uint64_t listed = 0;
    for (SevenZipFolder& folder : info.folders) {
        const std::uint64_t count = reader.Number();
        if (!reader.Ok() || count > reader.Left() + 1) return false;
        folder.streamCount = static_cast<std::uint32_t>(count);
        if (count > 1) {
            listed += count - 1;
            if (listed > reader.Left()) return false;
        }
    }
    return true;
}

// Each folder's streams: all but the last with a listed size, the last taking
// what remains (`listed` null: no sizes are given, one stream per folder).
// Written to `streams` unless it is null.
bool WalkStreamSizes(HeaderBytes* listed, const StreamsInfo& info, CheckedArray<SevenZipStream>* streams) {
    for (std::uint64_t f = 0; f < info.folders.size(); ++f) {
        const SevenZipFolder& folder = info.folders[f];
        if (folder.streamCount == 0) continue;
        if (folder.streamCount > 1 && !listed) return false;
        std::uint64_t used = 0;
        for (std::uint64_t s = 0; s + 1 < folder.streamCount; ++s) {
            const std::uint64_t size = listed->Number();
            if (!listed->Ok() || size > folder.unpackSize - used) return false;
            if (streams && !streams->Push({f, used, size, false, 0})) return false;
            used += size;
        }
        const bool whole = folder.streamCount == 1;
        if (streams &&
            !streams->Push({f, used, folder.unpackSize - used, whole && folder.crcDefined, whole ? folder.crc : 0}))
            return false;
    }
    return true;
}

// Checksums of the streams whose folder does not give them (a folder of one
// stream with a checksum gives it for that stream); written to `streams`
// unless it is null.
void WalkStreamDigests(HeaderBytes& reader, const StreamsInfo& info, CheckedArray<SevenZipStream>* streams) {
    auto known = [](const SevenZipFolder& folder) { return folder.streamCount == 1 && folder.crcDefined; };
    std::uint64_t unknown = 0;
    for (const SevenZipFolder& folder : info.folders)
        if (!known(folder)) unknown += folder.streamCount;
    const HeaderBits defined = HeaderBits::ReadDefined(reader, unknown);
    std::uint64_t stream = 0, next = 0;  // next: counts the streams without a known checksum
    for (const SevenZipFolder& folder : info.folders) {
        if (known(folder)) {
            stream += folder.streamCount;
            continue;
        }
        for (std::uint32_t i = 0; i < folder.streamCount && reader.Ok(); ++i, ++stream) {
            if (!defined[next++]) continue;
            const std::uint32_t crc = reader.UInt32();
            if (streams) {
                (*streams)[stream].crcDefined = true;
                (*streams)[stream].crc = crc;
            }
        }
    }
}

// What follows the stream counts, from the id at hand to the end mark.
bool ReadStreamSizesAndDigests(HeaderBytes& reader, std::uint8_t id, const StreamsInfo& info,
                               CheckedArray<SevenZipStream>* streams) {
    if (!WalkStreamSizes(id == kSize ? &reader : nullptr, info, streams)) return false;
    if (id == kSize) id = reader.Byte();
    for (; reader.Ok() && id != kEnd; id = reader.Byte()) {
        if (id != kCrc) return false;
        WalkStreamDigests(reader, info, streams);
    }
    return reader.Ok();
}

std::uint64_t StreamTotal(const StreamsInfo& info) {
    std::uint64_t total = 0;
    for (const SevenZipFolder& folder : info.folders) total += folder.streamCount;
    return total;
}

SevenZipRead ReadSubStreamsInfo(HeaderBytes& reader, StreamsInfo& info) {
    std::uint8_t id = reader.Byte();
    if (id == kNumUnpackStream) {
        if (!ReadStreamCounts(reader, info)) return SevenZipRead::Damaged;
        id = reader.Byte();
    }
    // The block is looked through once before any memory is taken for its
    // streams, then read.
    HeaderBytes look = reader;
    if (!reader.Ok() || !ReadStreamSizesAndDigests(look, id, info, nullptr)) return SevenZipRead::Damaged;
    if (!info.streams.Reserve(StreamTotal(info))) return SevenZipRead::Damaged;
    return ReadStreamSizesAndDigests(reader, id, info, &info.streams) ? SevenZipRead::Ok : SevenZipRead::Damaged;
}

// Where each folder's pack streams lie: one after the other, in folder order.
bool PlacePackStreams(StreamsInfo& info, std::uint64_t fileSize) {
    if (info.packPosition > fileSize) return false;
    std::uint64_t offset = kSignatureHeaderSize + info.packPosition;
    std::uint64_t packIndex = 0;
    for (SevenZipFolder& folder : info.folders) {
        folder.packOffset = offset;
        folder.packSize = 0;
        for (std::uint32_t i = 0; i < folder.packStreamCount; ++i, ++packIndex) {
            if (packIndex >= info.packCount) return false;
            const std::uint64_t size = info.packSizes.Number();  // nothing listed reads as 0
            if (size > fileSize || offset > fileSize - size) return false;
            folder.packSize += size;
            offset += size;
        }
        // No coder makes something of nothing.
        if (folder.packSize == 0) return false;
    }
    return true;
}

}  // namespace

SevenZipRead ReadStreamsInfo(HeaderBytes& reader, std::uint64_t fileSize, StreamsInfo& info) {
    unsigned seen = 0;
    const SevenZipRead read = ReadParts(reader, {kPackInfo, kUnpackInfo, kSubStreamsInfo}, seen, [&](std::uint8_t id) {
        if (id == kPackInfo) return ReadPackInfo(reader, info) ? SevenZipRead::Ok : SevenZipRead::Damaged;
        if (id == kUnpackInfo) return ReadUnpackInfo(reader, fileSize, info);
        return ReadSubStreamsInfo(reader, info);
    });
    if (read != SevenZipRead::Ok) return read;
    // Without a substreams block, each folder holds one stream.
    const bool subStreams = seen & 4u;
    if (!subStreams && (!info.streams.Reserve(StreamTotal(info)) || !WalkStreamSizes(nullptr, info, &info.streams)))
        return SevenZipRead::Damaged;
    return PlacePackStreams(info, fileSize) ? SevenZipRead::Ok : SevenZipRead::Damaged;
}

}  // namespace archiver
