// The 7z container, read from its published format description: the
// signature header, the (usually compressed) header with its pack streams,
// folders and coders, the files' sizes, checksums, names, attributes and
// times.
//
// The header comes from the network: every count in it is checked against
// what the bytes left in the header can hold before anything is allocated,
// and everything is kept in compact records, so that the memory the reader
// takes stays a small multiple of the header's own size.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/checked_array.h"

namespace archiver {

// The first coder of a folder, with its method id and properties kept as far
// as this library could decode them (eight bytes each).
struct SevenZipCoder {
    std::uint64_t id = 0;  // the id's bytes, the first one highest
    std::uint8_t idSize = 0;
    std::uint8_t propertiesSize = 0;  // bytes held in `properties`
    bool propertiesKept = true;       // false when there were more than it holds
    std::uint8_t properties[8] = {};
};

// How a folder's coders are chained, as far as this library decodes them
// itself; any other chain goes to libarchive.
enum class SevenZipChain : std::uint8_t {
    Single,  // one coder, of one input and one output: the folder's `coder`
    X86,     // `coder`, its output run through the x86 branch filter (BCJ)
    Bcj2,    // x86 code split by BCJ2 into four streams (see SevenZipBcj2)
    Other,
};

// The streams of a folder whose x86 code BCJ2 split: the main stream (the
// code, without the targets of its calls and jumps), decoded by the folder's
// `coder`; the call and jump targets, each decoded by an LZMA coder of its
// own; the range coder's bits that say which branches were split, stored.
struct SevenZipBcj2 {
    enum Role : std::uint8_t { kMain, kCall, kJump, kRangeCoder };
    SevenZipCoder call, jump;
    std::uint64_t size[3] = {};      // decoded size of the main, call and jump streams
    std::uint64_t packSize[4] = {};  // of the folder's pack streams, in the file's order
    std::uint8_t packRole[4] = {};   // what each of them holds
    std::uint16_t output[3] = {};    // the folder's outputs that give the main, call and jump streams
};

struct SevenZipFolder {
    SevenZipCoder coder;
    std::uint64_t unpackSize = 0;  // of the output no bind pair consumes
    std::uint64_t packOffset = 0;  // file offset of its first pack stream
    std::uint64_t packSize = 0;    // bytes of its pack streams
    std::uint32_t crc = 0;
    std::uint32_t streamCount = 1;  // files' data streams it holds
    std::uint16_t packStreamCount = 1;
    std::uint16_t outputCount = 1;  // of all its coders
    std::uint16_t mainOutput = 0;   // the output no bind pair consumes
    bool crcDefined = false;
    SevenZipChain chain = SevenZipChain::Single;
    std::uint32_t bcj2 = 0;  // a Bcj2 chain's record in SevenZipArchive::bcj2
};

// One file's data inside a folder's unpacked stream.
struct SevenZipStream {
    std::uint64_t folder = 0;
    std::uint64_t offset = 0;  // inside the folder's unpacked stream
    std::uint64_t size = 0;
    bool crcDefined = false;
    std::uint32_t crc = 0;
};

struct SevenZipFile {
    std::uint64_t stream = 0;                    // index into SevenZipArchive::streams when hasStream
    std::uint64_t mtime = 0;                     // 100 ns steps since 1601
    std::uint32_t nameOffset = 0, nameSize = 0;  // in SevenZipArchive::names
    std::uint32_t attributes = 0;                // Windows attributes; with 0x8000 the high half is a Unix mode
    bool hasStream = false;
    bool isDirectory = false;
    bool isAnti = false;
    bool attributesDefined = false;
    bool mtimeDefined = false;
};

struct SevenZipArchive {
    CheckedArray<SevenZipFolder> folders;
    CheckedArray<SevenZipBcj2> bcj2;
    CheckedArray<SevenZipStream> streams;
    CheckedArray<SevenZipFile> files;
    CheckedArray<char> names;  // every file's name in UTF-8, one after the other
    // The name of files stored without one (see UnnamedEntryName); set by
    // the extraction, which knows the archive's name.
    std::string unnamed;

    std::string_view Name(const SevenZipFile& file) const {
        return file.nameSize ? std::string_view(names.data() + file.nameOffset, file.nameSize)
                             : std::string_view(unnamed);
    }
};

// Coder ids this library decodes itself.
inline bool IsCopyCoder(const SevenZipCoder& coder) { return coder.idSize == 1 && coder.id == 0x00; }
inline bool IsLzma2Coder(const SevenZipCoder& coder) { return coder.idSize == 1 && coder.id == 0x21; }
inline bool IsLzmaCoder(const SevenZipCoder& coder) { return coder.idSize == 3 && coder.id == 0x030101; }
inline bool IsX86Coder(const SevenZipCoder& coder) { return coder.idSize == 4 && coder.id == 0x03030103; }
inline bool IsBcj2Coder(const SevenZipCoder& coder) { return coder.idSize == 4 && coder.id == 0x0303011B; }

enum class SevenZipRead {
    Ok,
    NotSevenZip,
    // A header this library cannot read: encrypted, or laid out in a way no
    // writer uses.
    UnsupportedHeader,
    // A header that contradicts itself or the file, or that claims more than
    // its bytes can hold.
    Damaged,
    Stopped,  // `stop` was raised while reading
};

// Reads the container of the file open at `fd`. Reading ends early, with
// Stopped, once `stop` is set.
[[nodiscard]] SevenZipRead ReadSevenZipArchive(int fd, SevenZipArchive& archive, const std::atomic<bool>& stop);

// A file's Unix mode: from the attributes when they carry one, else made up
// from the folder and read-only attributes.
std::uint32_t SevenZipUnixMode(const SevenZipFile& file);

// The LZMA2 dictionary size its property byte stands for; 0 when invalid.
std::uint64_t Lzma2DictionarySize(std::uint8_t property);

}  // namespace archiver
