// The 7z container, read from its published format description: the
// signature header, the (usually compressed) header with its pack streams,
// folders and coders, the files' sizes, checksums, names, attributes and
// times.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace archiver {

struct SevenZipCoder {
    std::vector<std::uint8_t> id;
    std::uint64_t inStreams = 1, outStreams = 1;
    std::vector<std::uint8_t> properties;
};

struct SevenZipFolder {
    std::vector<SevenZipCoder> coders;
    std::uint64_t bindPairs = 0;
    std::uint64_t packStreamCount = 1;
    std::vector<std::uint64_t> unpackSizes;  // one per coder output
    std::uint64_t mainOutput = 0;            // the output no bind pair consumes
    std::uint64_t unpackSize = 0;            // of that output
    bool crcDefined = false;
    std::uint32_t crc = 0;
    std::uint64_t packOffset = 0;  // file offset of its first pack stream
    std::uint64_t packSize = 0;    // bytes of its pack streams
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
    std::string name;  // UTF-8
    bool hasStream = false;
    std::uint64_t stream = 0;  // index into SevenZipArchive::streams when hasStream
    bool isDirectory = false;
    bool isAnti = false;
    bool attributesDefined = false;
    std::uint32_t attributes = 0;  // Windows attributes; with 0x8000 the high half is a Unix mode
    bool mtimeDefined = false;
    std::uint64_t mtime = 0;  // 100 ns steps since 1601
};

struct SevenZipArchive {
    std::vector<SevenZipFolder> folders;
    std::vector<SevenZipStream> streams;
    std::vector<SevenZipFile> files;
};

// Coder ids this library decodes itself.
inline bool IsCopyCoder(const SevenZipCoder& coder) { return coder.id.size() == 1 && coder.id[0] == 0x00; }
inline bool IsLzma2Coder(const SevenZipCoder& coder) { return coder.id.size() == 1 && coder.id[0] == 0x21; }
inline bool IsLzmaCoder(const SevenZipCoder& coder) {
    return coder.id.size() == 3 && coder.id[0] == 0x03 && coder.id[1] == 0x01 && coder.id[2] == 0x01;
}

enum class SevenZipRead { Ok, NotSevenZip, Unsupported, Damaged };

// Reads the container of the file open at `fd`. Unsupported: a header this
// reader does not decode itself (an encrypted header, an unusual coder);
// Damaged: a header that contradicts itself or the file.
SevenZipRead ReadSevenZipArchive(int fd, SevenZipArchive& archive);

// A file's Unix mode: from the attributes when they carry one, else made up
// from the folder and read-only attributes.
std::uint32_t SevenZipUnixMode(const SevenZipFile& file);

// The LZMA2 dictionary size its property byte stands for; 0 when invalid.
std::uint64_t Lzma2DictionarySize(std::uint8_t property);

}  // namespace archiver
