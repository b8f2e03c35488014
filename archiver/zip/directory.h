// The central directory of a zip archive, read and checked before anything
// is extracted. Entries are named and sized by the directory alone; every
// count and size is checked against the bytes that are there, and the
// damage a hostile or broken archive shows is found here: an end record whose
// count or size disagrees with its directory, entries whose local headers
// and data overlap, entries that reach into the directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archiver {

// The bytes of an archive, read at a position.
class ArchiveBytes {
public:
    virtual ~ArchiveBytes() = default;
    virtual std::uint64_t Size() const = 0;
    // True when all `size` bytes at `offset` were read.
    [[nodiscard]] virtual bool Read(void* buffer, size_t size, std::uint64_t offset) = 0;
    // True once the reading is to stop (the user cancelled).
    virtual bool Cancelled() const { return false; }
};

// The CRC-32 zip records carry, continued from `crc`.
std::uint32_t ZipCrc32(std::string_view bytes, std::uint32_t crc = 0);

// Compression methods this library inflates itself.
inline constexpr std::uint16_t kZipStored = 0, kZipDeflated = 8;
// General purpose flags.
inline constexpr std::uint16_t kZipEncrypted = 0x0001, kZipDataDescriptor = 0x0008, kZipStrongEncryption = 0x0040,
                               kZipUtf8Names = 0x0800;

// The fixed part of a local header.
inline constexpr size_t kZipLocalHeaderSize = 30;

struct ZipEntry {
    std::uint64_t localHeaderOffset = 0;  // from the start of the file
    std::uint64_t dataLimit = 0;          // where the next entry's local header (or the directory) begins
    std::uint64_t compressedSize = 0;
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    std::uint32_t rawName = 0;  // offset of the name as stored, in ZipDirectory::names
    std::uint32_t name = 0;     // offset of its UTF-8 form (the same when it is stored so)
    std::uint16_t rawNameLength = 0;
    std::uint32_t nameLength = 0;  // converted names can be longer than stored ones
    std::uint16_t method = 0;
    std::uint16_t flags = 0;
    std::uint32_t mode = 0;  // type bits (S_IFREG, S_IFDIR, S_IFLNK) and permission bits
    bool nameIsUtf8 = false;
    bool mtimeIsUtc = false;    // from an NTFS or Unix time field, else the DOS time (local time)
    bool overlaps = false;      // its local header or data lies inside another entry's
    std::uint32_t dosTime = 0;  // DOS date (high half) and time (low half)
    std::int64_t mtime = 0;     // seconds since 1970, when mtimeIsUtc
    std::uint32_t mtimeNanoseconds = 0;
};

struct ZipDirectory {
    std::vector<ZipEntry> entries;  // in the directory's order
    std::string names;              // the entries' names, one after the other
    std::uint64_t directoryOffset = 0;

    std::string_view RawName(const ZipEntry& entry) const {
        return {names.data() + entry.rawName, entry.rawNameLength};
    }
    std::string_view Name(const ZipEntry& entry) const { return {names.data() + entry.name, entry.nameLength}; }
    // Appends a UTF-8 name (a converted one) and points the entry at it.
    [[nodiscard]] bool SetName(ZipEntry& entry, std::string_view utf8);
};

enum class ZipDirectoryResult {
    Read,
    NotFound,  // no end record: not a zip archive, or one cut off before its end
    Damaged,
    Cancelled,
};

// The most entries and the most name bytes an archive may hold; more is
// refused, so that a hostile directory cannot exhaust memory.
inline constexpr std::uint64_t kMaxZipEntries = 1u << 22;
inline constexpr std::uint64_t kMaxZipNameBytes = 512u << 20;

// Reads and checks the central directory. `problem` says what is wrong
// when the result is not Read.
[[nodiscard]] ZipDirectoryResult ReadZipDirectory(ArchiveBytes& archive, ZipDirectory& directory, std::string& problem);

// Checks an entry's local header against its directory entry: `header`
// holds the bytes from the header's start (at least kZipLocalHeaderSize,
// with its name and extra field when they are there). The name, method and
// encryption must agree, and the CRC and sizes too unless the header defers
// them to a data descriptor. On success `dataOffset` is where the entry's
// data starts in the file; when the header's variable part is longer than
// `header`, `needed` says how many bytes to give and the result is false
// with no problem set.
[[nodiscard]] bool CheckLocalHeader(const ZipDirectory& directory, const ZipEntry& entry, std::string_view header,
                                    std::uint64_t& dataOffset, size_t& needed, std::string& problem);

}  // namespace archiver
