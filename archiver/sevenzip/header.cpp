/*
 * Reads a 7z archive's catalogue from an open file into a SevenZipArchive. ReadSevenZipArchive
 * checks the 32-byte start header, then reads and CRC-checks the next header at the offset it
 * gives. It then loops: a plain header is parsed by ReadHeader into folders, BCJ2 records, streams
 * and files, while an encoded one is decoded by DecodeHeader, replaced, and looked at again. Two
 * helpers turn an LZMA2 property byte into a dictionary size and 7z attributes into a Unix mode.
 */
#include "sevenzip/header.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cstring>

#include "codecs/lzma/liblzma_decoding.h"
#include "common/positioned_io.h"
#include "sevenzip/files_info.h"
#include "sevenzip/header_bytes.h"
#include "sevenzip/streams_info.h"

namespace archiver {
namespace {

constexpr std::uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::uint64_t kSignatureHeaderSize = 32;
// 256 << 20 bytes, 256 MiB; this caps both the stored header and a decoded one, so a declared size
// cannot force a huge allocation.
constexpr std::uint64_t kMaxHeaderSize = 256u << 20;
// An encoded header holds the real header; no writer encodes it twice.
constexpr int kMaxHeaderEncodings = 4;

// A CRC-32 via zlib's crc32_z seeded with 0, compared against the 32-bit value stored in the
// archive.
bool CrcMatches(const std::uint8_t* data, std::uint64_t size, std::uint32_t expected) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzing reaches past the checksums, which random input never matches.
    (void)data, (void)size, (void)expected;
    return true;
#else
    return static_cast<std::uint32_t>(::crc32_z(0, data, size)) == expected;
#endif
}

SevenZipRead ReadHeader(HeaderBytes& reader, std::uint64_t fileSize, SevenZipArchive& archive,
                        const std::atomic<bool>& stop) {
    StreamsInfo info;
    unsigned seen = 0;
    // The check below takes bit 8u of `seen` to mean the files part was read; the streams part
    // must come before it, since its stream count is used there.
    const SevenZipRead read = ReadParts(
        reader, {kArchiveProperties, kAdditionalStreamsInfo, kMainStreamsInfo, kFilesInfo}, seen, [&](std::uint8_t id) {
            switch (id) {
                case kArchiveProperties:
                    // Each archive property is a type byte and a sized body, skipped whole, until
                    // a zero type ends the list.
                    for (std::uint8_t type = reader.Byte(); type != 0 && reader.Ok(); type = reader.Byte())
                        reader.Skip(reader.Number());
                    return reader.Ok() ? SevenZipRead::Ok : SevenZipRead::Damaged;
                case kAdditionalStreamsInfo:
                    return SevenZipRead::UnsupportedHeader;
                case kMainStreamsInfo:
                    return ReadStreamsInfo(reader, fileSize, info);
                default:
                    // With no main streams part, `info` is still empty, so the files part is
                    // checked against zero streams.
                    return ReadFilesInfo(reader, info.streams.size(), archive, stop);
            }
        });
    if (read != SevenZipRead::Ok) return read;
    const bool filesInfo = seen & 8u;
    if (!filesInfo && !info.streams.empty()) return SevenZipRead::Damaged;  // data without files
    archive.folders = std::move(info.folders);
    archive.bcj2 = std::move(info.bcj2);
    archive.streams = std::move(info.streams);
    return SevenZipRead::Ok;
}

// An encoded header is a small archive of its own: one folder holding the
// real header, which replaces `header`.
SevenZipRead DecodeHeader(int fd, std::uint64_t fileSize, CheckedArray<std::uint8_t>& header,
                          const std::atomic<bool>& stop) {
    HeaderBytes reader(header.data(), header.size());
    // The caller has already matched this id as kEncodedHeader.
    reader.Byte();  // the id
    StreamsInfo info;
    const SevenZipRead read = ReadStreamsInfo(reader, fileSize, info);
    if (read != SevenZipRead::Ok) return read;
    if (info.folders.size() != 1) return SevenZipRead::Damaged;
    const SevenZipFolder& folder = info.folders[0];
    // Only one coder with one input and output is decoded here; filter chains are left
    // unsupported.
    if (folder.chain != SevenZipChain::Single) return SevenZipRead::UnsupportedHeader;
    // Memory is taken as the data is decoded, so a declared size the data
    // does not hold costs nothing.
    if (folder.packSize > kMaxHeaderSize || folder.unpackSize > kMaxHeaderSize) return SevenZipRead::Damaged;
    CheckedArray<std::uint8_t> packed, unpacked;
    if (!packed.AllocateUnfilled(folder.packSize)) return SevenZipRead::Damaged;
    if (!ReadAt(fd, packed.data(), packed.size(), folder.packOffset)) return SevenZipRead::Damaged;
    switch (DecodeWhole(folder.coder, packed.data(), packed.size(), folder.unpackSize, unpacked, stop)) {
        case DecodeResult::Ok:
            break;
        case DecodeResult::Unsupported:
            return SevenZipRead::UnsupportedHeader;  // encrypted, as a rule
        case DecodeResult::Stopped:
            return SevenZipRead::Stopped;
        case DecodeResult::Damaged:
        case DecodeResult::NoMemory:
            return SevenZipRead::Damaged;
    }
    // A folder without a CRC is taken as decoded, with no check.
    if (folder.crcDefined && !CrcMatches(unpacked.data(), unpacked.size(), folder.crc)) return SevenZipRead::Damaged;
    // The loop in ReadSevenZipArchive then reads the first byte of the decoded bytes as the next
    // id.
    header = std::move(unpacked);
    return SevenZipRead::Ok;
}

}  // namespace

// Example: property 0 gives 2 << 11 = 4096, property 1 gives 3 << 11 = 6144, and 18 gives 2 << 20.
// Property 40 is 4 GiB - 1, and anything above it returns 0.
std::uint64_t Lzma2DictionarySize(std::uint8_t property) {
    if (property > 40) return 0;
    if (property == 40) return 0xFFFFFFFFu;
    return (std::uint64_t{2} | (property & 1u)) << (property / 2 + 11);
}

std::uint32_t SevenZipUnixMode(const SevenZipFile& file) {
    // With bit 0x8000 set, the high 16 bits hold a full Unix mode and are returned as they are.
    if (file.attributesDefined && (file.attributes & 0x8000)) return file.attributes >> 16;
    std::uint32_t mode = file.isDirectory ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    // Example: a read-only file becomes 0644 & ~0222 = 0444.
    if (file.attributesDefined && (file.attributes & 0x01)) mode &= ~0222u;  // read-only
    return mode;
}

SevenZipRead ReadSevenZipArchive(int fd, SevenZipArchive& archive, const std::atomic<bool>& stop) {
    // Cleared first, so every early return leaves an empty archive.
    archive = SevenZipArchive{};
    struct stat status;
    if (::fstat(fd, &status) != 0) return SevenZipRead::Damaged;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(status.st_size);
    std::uint8_t start[kSignatureHeaderSize];
    if (fileSize < kSignatureHeaderSize || !ReadAt(fd, start, kSignatureHeaderSize, 0) ||
        std::memcmp(start, kSignature, sizeof kSignature) != 0)
        return SevenZipRead::NotSevenZip;
    if (start[6] != 0) return SevenZipRead::UnsupportedHeader;  // a major version to come
    // From byte 8: the CRC of bytes 12..31, then the next header's offset (counted from byte 32),
    // its size and its CRC.
    HeaderBytes fields(start + 8, kSignatureHeaderSize - 8);
    const std::uint32_t startCrc = fields.UInt32();
    if (!CrcMatches(start + 12, 20, startCrc)) return SevenZipRead::Damaged;
    const std::uint64_t nextOffset = fields.UInt64();
    const std::uint64_t nextSize = fields.UInt64();
    const std::uint32_t nextCrc = fields.UInt32();
    if (nextSize == 0) return SevenZipRead::Ok;  // an empty archive
    // Written so no sum can overflow. Example: with fileSize 1000 and nextSize 100, nextOffset 868
    // gives 32 + 868 = 900 <= 900, so the header ends at the file's end.
    if (nextSize > kMaxHeaderSize || nextOffset > fileSize || nextSize > fileSize - kSignatureHeaderSize ||
        kSignatureHeaderSize + nextOffset > fileSize - nextSize)
        return SevenZipRead::Damaged;
    CheckedArray<std::uint8_t> header;
    if (!header.AllocateUnfilled(nextSize) ||
        !ReadAt(fd, header.data(), header.size(), kSignatureHeaderSize + nextOffset) ||
        !CrcMatches(header.data(), nextSize, nextCrc))
        return SevenZipRead::Damaged;

    // At most kMaxHeaderEncodings + 1 passes; a header still encoded after them falls through as
    // damaged.
    for (int depth = 0; depth <= kMaxHeaderEncodings; ++depth) {
        if (header.empty()) return SevenZipRead::Damaged;
        if (header[0] == kHeader) {
            HeaderBytes reader(header.data() + 1, header.size() - 1);
            const SevenZipRead read = ReadHeader(reader, fileSize, archive, stop);
            if (read != SevenZipRead::Ok) archive = SevenZipArchive{};
            return read;
        }
        if (header[0] != kEncodedHeader) return SevenZipRead::Damaged;
        const SevenZipRead read = DecodeHeader(fd, fileSize, header, stop);
        if (read != SevenZipRead::Ok) return read;
    }
    return SevenZipRead::Damaged;
}

}  // namespace archiver
