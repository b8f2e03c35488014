#include "sevenzip/streams_info.h"

#include <algorithm>

#include "sevenzip/folder.h"

namespace archiver {
namespace {

constexpr std::uint64_t kSignatureHeaderSize = 32;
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

SevenZipRead ReadUnpackInfo(HeaderBytes& reader, std::uint64_t fileSize, StreamsInfo& info) {
    if (reader.Byte() != kFolder) return SevenZipRead::Damaged;
    const std::uint64_t count = reader.Count(kFolderBytes);
    // Every folder reads one pack stream at least, and finds a byte of it
    // in the file.
    if (!reader.Ok() || count > info.packCount || count > fileSize) return SevenZipRead::Damaged;
    if (reader.Byte() != 0) return SevenZipRead::UnsupportedHeader;  // folders kept in another stream
    if (!info.folders.Allocate(count) || !info.bcj2.Reserve(std::min(count, reader.Left() / kBcj2FolderBytes)))
        return SevenZipRead::Damaged;
    for (SevenZipFolder& folder : info.folders) {
        const SevenZipRead read = ReadFolder(reader, folder, info.bcj2);
        if (read != SevenZipRead::Ok) return read;
    }
    if (reader.Byte() != kCodersUnpackSize) return SevenZipRead::Damaged;
    for (SevenZipFolder& folder : info.folders) {
        std::uint64_t sizes[kChainOutputs] = {};
        for (std::uint16_t i = 0; i < folder.outputCount && reader.Ok(); ++i) {
            const std::uint64_t size = reader.Number();
            if (i == folder.mainOutput) folder.unpackSize = size;
            if (i < kChainOutputs) sizes[i] = size;
        }
        if (!TakeChainSizes(folder, info.bcj2, sizes)) return SevenZipRead::Damaged;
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
            if (folder.chain == SevenZipChain::Bcj2) info.bcj2[folder.bcj2].packSize[i] = size;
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
