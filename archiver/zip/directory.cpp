#include "zip/directory.h"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "common/code_page.h"
#include "zip/fields.h"

namespace archiver {
namespace {

constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kDirectoryHeaderSize = 46;
constexpr size_t kMaxComment = 0xFFFF;
// Bytes of the directory read at a time; one header with its name, extra
// field and comment (each up to 64 KiB) always fits.
constexpr size_t kDirectoryWindow = 256u << 10;
constexpr std::uint64_t kEntriesBetweenCancelChecks = 4096;
// The "made by" system of archives written on Unix.
constexpr std::uint8_t kMadeOnUnix = 3;

struct EndRecord {
    std::uint64_t position = 0;  // of the end record, or of the zip64 end record when there is one
    std::uint64_t entries = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
};

// The last end-of-directory signature whose comment fits the file's end.
bool FindEndRecord(ArchiveBytes& archive, std::uint64_t& position, std::string& record) {
    const std::uint64_t size = archive.Size();
    if (size < kEndRecordSize) return false;
    const size_t tailSize = static_cast<size_t>(std::min<std::uint64_t>(size, kEndRecordSize + kMaxComment));
    std::string tail(tailSize, '\0');
    if (!archive.Read(tail.data(), tailSize, size - tailSize)) return false;
    for (size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        if (std::memcmp(tail.data() + at, "PK\5\6", 4) != 0) continue;
        const size_t comment = Fields(std::string_view(tail).substr(at + 20, 2)).U16();
        if (at + kEndRecordSize + comment > tailSize) continue;
        position = size - tailSize + at;
        record = tail.substr(at, kEndRecordSize);
        return true;
    }
    return false;
}

// The zip64 end record named by the locator right before the end record.
bool ReadZip64End(ArchiveBytes& archive, std::uint64_t endPosition, EndRecord& end, std::string& problem) {
    if (endPosition < kZip64LocatorSize) return true;
    char locator[kZip64LocatorSize];
    if (!archive.Read(locator, sizeof locator, endPosition - kZip64LocatorSize) ||
        std::memcmp(locator, "PK\6\7", 4) != 0)
        return true;  // no zip64 records: the end record's values stand
    Fields fields(std::string_view(locator, sizeof locator));
    fields.Skip(4);
    const std::uint32_t disk = fields.U32();
    const std::uint64_t position = fields.U64();
    const std::uint32_t disks = fields.U32();
    if (disk != 0 || disks > 1) {
        problem = "Multi-volume zip archives are not supported";
        return false;
    }
    char record[kZip64EndSize];
    if (endPosition < kZip64LocatorSize + kZip64EndSize || position > endPosition - kZip64LocatorSize - kZip64EndSize ||
        !archive.Read(record, sizeof record, position) || std::memcmp(record, "PK\6\6", 4) != 0) {
        problem = "The zip64 end of central directory record is damaged";
        return false;
    }
    Fields zip64(std::string_view(record, sizeof record));
    zip64.Skip(4 + 8 + 2 + 2);
    const std::uint32_t thisDisk = zip64.U32(), directoryDisk = zip64.U32();
    const std::uint64_t diskEntries = zip64.U64();
    end.entries = zip64.U64();
    end.directorySize = zip64.U64();
    end.directoryOffset = zip64.U64();
    end.position = position;
    if (thisDisk != 0 || directoryDisk != 0 || diskEntries != end.entries) {
        problem = "Multi-volume zip archives are not supported";
        return false;
    }
    return true;
}

bool ReadEndRecord(ArchiveBytes& archive, EndRecord& end, std::string& problem, bool& found) {
    std::string record;
    found = FindEndRecord(archive, end.position, record);
    if (!found) return false;
    Fields fields(record);
    fields.Skip(4);
    const std::uint16_t disk = fields.U16(), directoryDisk = fields.U16();
    const std::uint16_t diskEntries = fields.U16(), entries = fields.U16();
    end.directorySize = fields.U32();
    end.directoryOffset = fields.U32();
    end.entries = entries;
    const std::uint64_t endPosition = end.position;
    if (!ReadZip64End(archive, endPosition, end, problem)) return false;
    if (end.position == endPosition && (disk != 0 || directoryDisk != 0 || diskEntries != entries)) {
        problem = "Multi-volume zip archives are not supported";
        return false;
    }
    return true;
}

// Reads a stretch of the file through a window, a record at a time.
class DirectoryReader {
public:
    DirectoryReader(ArchiveBytes& archive, std::uint64_t start, std::uint64_t end)
        : archive_(archive), at_(start), end_(end) {}

    std::uint64_t Left() const { return end_ - at_; }

    // The next `size` bytes, or false when the stretch or the file ends
    // first. Valid until the next Take.
    bool Take(size_t size, std::string_view& bytes) {
        if (size > Left()) return false;
        if (at_ < windowStart_ || at_ + size > windowStart_ + window_.size()) {
            const size_t length =
                static_cast<size_t>(std::min<std::uint64_t>(Left(), std::max(size, kDirectoryWindow)));
            window_.resize(length);
            if (!archive_.Read(window_.data(), length, at_)) return false;
            windowStart_ = at_;
        }
        bytes = std::string_view(window_).substr(static_cast<size_t>(at_ - windowStart_), size);
        at_ += size;
        return true;
    }

private:
    ArchiveBytes& archive_;
    std::uint64_t at_, end_;
    std::string window_;
    std::uint64_t windowStart_ = 0;
};

// Windows file times count 100 ns steps from 1601.
constexpr std::int64_t kFileTimeTo1970 = 11644473600LL;

void ReadNtfsTimes(Fields data, ZipEntry& entry) {
    data.Skip(4);
    while (data.Left() >= 4) {
        const std::uint16_t tag = data.U16(), size = data.U16();
        if (tag == 1 && size >= 8 && data.Left() >= 8) {
            const std::uint64_t time = data.U64();
            entry.mtime = static_cast<std::int64_t>(time / 10000000) - kFileTimeTo1970;
            entry.mtimeNanoseconds = static_cast<std::uint32_t>(time % 10000000) * 100;
            entry.mtimeIsUtc = true;
            return;
        }
        data.Skip(size);
    }
}

// The zip64 field holds, in this order, the values whose 32-bit field is full.
bool ReadZip64Sizes(Fields data, ZipEntry& entry, bool sizeFull, bool compressedFull, bool offsetFull) {
    if (sizeFull) entry.size = data.U64();
    if (compressedFull) entry.compressedSize = data.U64();
    if (offsetFull) entry.localHeaderOffset = data.U64();
    return data.Ok();
}

struct ExtraResult {
    bool zip64Read = false;
    std::string_view unicodeName;  // from an Info-ZIP Unicode path field whose check matches the name
};

ExtraResult ReadExtraFields(std::string_view extra, std::string_view rawName, ZipEntry& entry, bool sizeFull,
                            bool compressedFull, bool offsetFull) {
    ExtraResult result;
    Fields fields(extra);
    while (fields.Left() >= 4) {
        const std::uint16_t id = fields.U16(), size = fields.U16();
        if (size > fields.Left()) break;  // a field running past the extra area: the rest is ignored
        const std::string_view data = fields.Bytes(size);
        if (id == 0x0001) {
            result.zip64Read = ReadZip64Sizes(Fields(data), entry, sizeFull, compressedFull, offsetFull);
        } else if (id == 0x000A && !entry.mtimeIsUtc) {
            ReadNtfsTimes(Fields(data), entry);
        } else if (id == 0x5455 && size >= 5 && (data[0] & 1) && !entry.mtimeIsUtc) {
            entry.mtime = static_cast<std::int32_t>(Fields(data.substr(1, 4)).U32());
            entry.mtimeIsUtc = true;
        } else if (id == 0x7075 && size > 5 && data[0] == 1 && Fields(data.substr(1, 4)).U32() == ZipCrc32(rawName)) {
            result.unicodeName = data.substr(5);
        }
    }
    return result;
}

// Type and permission bits: Unix systems store them in the high half of the
// attributes (7-Zip marks them so on any system); otherwise the DOS bits
// say folder or read-only.
std::uint32_t EntryMode(std::uint8_t system, std::uint32_t attributes, std::string_view name) {
    const bool endsInSlash = !name.empty() && (name.back() == '/' || name.back() == '\\');
    std::uint32_t mode = attributes >> 16;
    if ((system == kMadeOnUnix || (attributes & 0x8000)) && mode != 0) {
        if ((mode & S_IFMT) == 0) mode |= S_IFREG;
        if (endsInSlash) mode = (mode & ~S_IFMT) | S_IFDIR;
        return mode;
    }
    mode = (attributes & 0x10) || endsInSlash ? (S_IFDIR | 0775) : (S_IFREG | 0664);
    if (attributes & 0x01) mode &= ~0222u;
    return mode;
}

struct ParseState {
    ZipDirectory& directory;
    std::uint64_t base;            // added to every stored offset (data before the archive)
    std::uint64_t directoryStart;  // where the directory begins in the file
};

// Keeps the entry's stored name and, from a Unicode path field, its UTF-8 one.
// A name made on Unix without the UTF-8 flag is taken as UTF-8 when it is
// well-formed UTF-8, as 7-Zip takes it: zip tools there write the system's
// UTF-8 names without saying so, and a GBK name is almost never valid UTF-8.
bool StoreNames(ZipDirectory& directory, ZipEntry& entry, std::string_view name, std::string_view unicodeName,
                bool madeOnUnix, std::string& problem) {
    if (directory.names.size() + name.size() + unicodeName.size() > kMaxZipNameBytes) {
        problem = "The names of the archive's entries are too long";
        return false;
    }
    entry.rawName = entry.name = static_cast<std::uint32_t>(directory.names.size());
    entry.rawNameLength = static_cast<std::uint16_t>(name.size());
    entry.nameLength = entry.rawNameLength;
    directory.names.append(name);
    entry.nameIsUtf8 = (entry.flags & kZipUtf8Names) != 0 || (madeOnUnix && IsUtf8(name));
    if (!unicodeName.empty()) {
        if (!directory.SetName(entry, unicodeName)) {
            problem = "The names of the archive's entries are too long";
            return false;
        }
        entry.nameIsUtf8 = true;
    }
    return true;
}

// Offsets are checked before they are used: the local header and the data
// (at least its stored size) must lie before the directory.
bool CheckPlacement(const ParseState& state, ZipEntry& entry, std::string& problem) {
    if (entry.localHeaderOffset > state.directoryStart - state.base ||
        (entry.method == kZipStored && !(entry.flags & kZipEncrypted) && entry.compressedSize != entry.size)) {
        problem = "A central directory entry is damaged";
        return false;
    }
    entry.localHeaderOffset += state.base;
    const std::uint64_t room = state.directoryStart - entry.localHeaderOffset;
    const std::uint64_t header = kZipLocalHeaderSize + entry.rawNameLength;
    if (room < header || room - header < entry.compressedSize) {
        problem = "An entry's data reaches into the central directory";
        return false;
    }
    return true;
}

bool ReadEntry(DirectoryReader& reader, ParseState& state, std::string& problem) {
    std::string_view header;
    if (!reader.Take(kDirectoryHeaderSize, header) || header.substr(0, 4) != "PK\1\2") {
        problem = "The central directory holds fewer entries than its end record counts";
        return false;
    }
    Fields fields(header);
    fields.Skip(4);
    ZipEntry entry;
    const std::uint16_t madeBy = fields.U16();
    fields.Skip(2);
    entry.flags = fields.U16();
    entry.method = fields.U16();
    entry.dosTime = fields.U32();
    entry.crc = fields.U32();
    entry.compressedSize = fields.U32();
    entry.size = fields.U32();
    const std::uint16_t nameLength = fields.U16(), extraLength = fields.U16(), commentLength = fields.U16();
    const std::uint16_t disk = fields.U16();
    fields.Skip(2);
    const std::uint32_t attributes = fields.U32();
    entry.localHeaderOffset = fields.U32();

    // One Take for the three: a later one may move the window.
    std::string_view rest;
    if (!reader.Take(size_t{nameLength} + extraLength + commentLength, rest)) {
        problem = "A central directory entry runs past the directory's end";
        return false;
    }
    const std::string_view name = rest.substr(0, nameLength), extra = rest.substr(nameLength, extraLength);
    if (name.empty()) {
        problem = "A central directory entry has no name";
        return false;
    }
    const bool sizeFull = entry.size == 0xFFFFFFFF, compressedFull = entry.compressedSize == 0xFFFFFFFF,
               offsetFull = entry.localHeaderOffset == 0xFFFFFFFF;
    const ExtraResult extras = ReadExtraFields(extra, name, entry, sizeFull, compressedFull, offsetFull);
    if ((sizeFull || compressedFull || offsetFull) && !extras.zip64Read) {
        problem = "A central directory entry lacks its zip64 sizes";
        return false;
    }
    if (disk != 0 && disk != 0xFFFF) {
        problem = "Multi-volume zip archives are not supported";
        return false;
    }
    const auto system = static_cast<std::uint8_t>(madeBy >> 8);
    if (!StoreNames(state.directory, entry, name, extras.unicodeName, system == kMadeOnUnix, problem)) return false;
    entry.mode = EntryMode(system, attributes, name);
    if (!CheckPlacement(state, entry, problem)) return false;
    state.directory.entries.push_back(entry);
    return true;
}

// Entries sorted by where they start: each must begin after every earlier
// one has ended (at least its header, name and data). Overlapping entries
// are marked, both sides; every entry learns where the next one starts.
void MarkOverlaps(ZipDirectory& directory) {
    auto& entries = directory.entries;
    std::vector<std::uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return entries[a].localHeaderOffset < entries[b].localHeaderOffset;
    });
    std::uint64_t reach = 0;  // the furthest end of the entries so far
    size_t reachOwner = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        ZipEntry& entry = entries[order[i]];
        entry.dataLimit = i + 1 < order.size() ? entries[order[i + 1]].localHeaderOffset : directory.directoryOffset;
        if (i > 0 && entry.localHeaderOffset < reach) {
            entry.overlaps = true;
            entries[order[reachOwner]].overlaps = true;
        }
        const std::uint64_t end =
            entry.localHeaderOffset + kZipLocalHeaderSize + entry.rawNameLength + entry.compressedSize;
        if (end > reach) {
            reach = end;
            reachOwner = i;
        }
    }
}

// Where the directory begins: where the end record says, or that far after
// data put before the archive (a self-extracting program's, for one).
bool LocateDirectory(ArchiveBytes& archive, const EndRecord& end, std::uint64_t& base, std::string& problem) {
    base = 0;
    if (end.directoryOffset > end.position || end.directorySize > end.position - end.directoryOffset) {
        problem = "The central directory's size or place disagrees with its end record";
        return false;
    }
    const std::uint64_t gap = end.position - end.directoryOffset - end.directorySize;
    if (gap == 0) return true;
    char signature[4];
    const bool atOffset = archive.Read(signature, 4, end.directoryOffset) && std::memcmp(signature, "PK\1\2", 4) == 0;
    const bool afterGap = end.directorySize > 0 && archive.Read(signature, 4, end.directoryOffset + gap) &&
                          std::memcmp(signature, "PK\1\2", 4) == 0;
    if (atOffset || !afterGap) {
        problem = "The central directory's size or place disagrees with its end record";
        return false;
    }
    base = gap;
    return true;
}

}  // namespace

std::uint32_t ZipCrc32(std::string_view bytes, std::uint32_t crc) {
    return static_cast<std::uint32_t>(
        ::crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<z_size_t>(bytes.size())));
}

bool ZipDirectory::SetName(ZipEntry& entry, std::string_view utf8) {
    if (names.size() + utf8.size() > kMaxZipNameBytes) return false;
    entry.name = static_cast<std::uint32_t>(names.size());
    entry.nameLength = static_cast<std::uint32_t>(utf8.size());
    names.append(utf8);
    return true;
}

ZipDirectoryResult ReadZipDirectory(ArchiveBytes& archive, ZipDirectory& directory, std::string& problem) {
    directory = ZipDirectory{};
    EndRecord end;
    bool found = false;
    if (!ReadEndRecord(archive, end, problem, found)) {
        if (!found) problem = "No end of central directory record";
        return found ? ZipDirectoryResult::Damaged : ZipDirectoryResult::NotFound;
    }
    std::uint64_t base = 0;
    if (!LocateDirectory(archive, end, base, problem)) return ZipDirectoryResult::Damaged;
    // Each entry takes at least a header's bytes: a count the directory
    // cannot hold is refused before anything is allocated.
    if (end.entries > end.directorySize / kDirectoryHeaderSize || end.entries > kMaxZipEntries) {
        problem = end.entries > kMaxZipEntries ? "The archive holds too many entries"
                                               : "The central directory holds fewer entries than its end record counts";
        return ZipDirectoryResult::Damaged;
    }
    directory.directoryOffset = base + end.directoryOffset;
    directory.entries.reserve(static_cast<size_t>(end.entries));
    DirectoryReader reader(archive, directory.directoryOffset, directory.directoryOffset + end.directorySize);
    ParseState state{directory, base, directory.directoryOffset};
    for (std::uint64_t i = 0; i < end.entries; ++i) {
        if (i % kEntriesBetweenCancelChecks == 0 && archive.Cancelled()) return ZipDirectoryResult::Cancelled;
        if (!ReadEntry(reader, state, problem)) return ZipDirectoryResult::Damaged;
    }
    if (reader.Left() != 0) {
        problem = "The central directory holds more than its end record counts";
        return ZipDirectoryResult::Damaged;
    }
    MarkOverlaps(directory);
    return ZipDirectoryResult::Read;
}

bool CheckLocalHeader(const ZipDirectory& directory, const ZipEntry& entry, std::string_view header,
                      std::uint64_t& dataOffset, size_t& needed, std::string& problem) {
    needed = 0;
    if (header.size() < kZipLocalHeaderSize || header.substr(0, 4) != "PK\3\4") {
        problem = "The entry's local header is missing";
        return false;
    }
    Fields fields(header);
    fields.Skip(6);
    const std::uint16_t flags = fields.U16(), method = fields.U16();
    fields.Skip(4);
    const std::uint32_t crc = fields.U32();
    std::uint64_t compressedSize = fields.U32(), size = fields.U32();
    const std::uint16_t nameLength = fields.U16(), extraLength = fields.U16();
    const size_t headerSize = kZipLocalHeaderSize + nameLength + extraLength;
    if (header.size() < headerSize) {
        needed = headerSize;
        return false;
    }
    if (method != entry.method || (flags & kZipEncrypted) != (entry.flags & kZipEncrypted) ||
        header.substr(kZipLocalHeaderSize, nameLength) != directory.RawName(entry)) {
        problem = "The entry's local header disagrees with the central directory";
        return false;
    }
    if (!(flags & kZipDataDescriptor)) {
        if (compressedSize == 0xFFFFFFFF || size == 0xFFFFFFFF) {
            ZipEntry sizes;
            const ExtraResult extras = ReadExtraFields(header.substr(kZipLocalHeaderSize + nameLength, extraLength), {},
                                                       sizes, size == 0xFFFFFFFF, compressedSize == 0xFFFFFFFF, false);
            if (extras.zip64Read) {
                if (size == 0xFFFFFFFF) size = sizes.size;
                if (compressedSize == 0xFFFFFFFF) compressedSize = sizes.compressedSize;
            }
        }
        if (crc != entry.crc || compressedSize != entry.compressedSize || size != entry.size) {
            problem = "The entry's local header disagrees with the central directory";
            return false;
        }
    }
    dataOffset = entry.localHeaderOffset + headerSize;
    if (dataOffset > entry.dataLimit || entry.dataLimit - dataOffset < entry.compressedSize) {
        problem = "The entry's data overlaps the next entry";
        return false;
    }
    return true;
}

}  // namespace archiver
