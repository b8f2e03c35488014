// The data of one zip entry: read from the archive through a window,
// decoded by its method (stored, Deflate with zlib, Deflate64 with the
// library's own inflater, LZMA with liblzma, or with the library's own
// decoder where liblzma refuses its properties), and checked against the size
// and CRC that the central directory gives. Never more than that size is
// handed on.
#pragma once

#include <lzma.h>
#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "codecs/deflate/inflater.h"
#include "codecs/lzma/lzma_stream_decoder.h"
#include "zip/directory.h"

namespace archiver {

// A stretch of the archive read ahead on one descriptor: the local headers
// and data of small entries that follow one another come from one read.
class ArchiveWindow {
public:
    static constexpr size_t kSize = 256u << 10;

    ArchiveWindow(int fd, std::uint64_t fileSize);
    ~ArchiveWindow();
    ArchiveWindow(const ArchiveWindow&) = delete;
    ArchiveWindow& operator=(const ArchiveWindow&) = delete;

    // Up to `size` (at most kSize) bytes at `offset`: fewer only where the
    // file ends. Valid until the next call. False when the read fails.
    [[nodiscard]] bool Get(std::uint64_t offset, size_t size, std::string_view& bytes);

private:
    int fd_;
    std::uint64_t fileSize_;
    char* buffer_;
    std::uint64_t start_ = 0;
    size_t length_ = 0;
};

// Where an entry's bytes go, block by block.
class EntrySink {
public:
    virtual ~EntrySink() = default;
    // False stops the entry (the sink keeps its own reason).
    [[nodiscard]] virtual bool Write(const char* data, size_t size) = 0;
};

enum class EntryDataResult { Whole, Damaged, Cancelled, SinkFailed };

struct SevenZipCoder;

// One thread's inflater and output buffer, reused for every entry it reads.
class EntryDataReader {
public:
    static constexpr size_t kOutputSize = 512u << 10;

    EntryDataReader();
    ~EntryDataReader();
    EntryDataReader(const EntryDataReader&) = delete;
    EntryDataReader& operator=(const EntryDataReader&) = delete;

    // True for the methods Read decodes.
    static bool Decodes(std::uint16_t method);

    // Reads the entry whose data begins at `dataOffset` into `sink`. Damaged
    // (with `problem`) when the data ends early, does not decode, comes out
    // longer or shorter than the entry's size, or fails its CRC.
    // `cancelled` is looked at between blocks.
    [[nodiscard]] EntryDataResult Read(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                       const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);

private:
    EntryDataResult ReadStored(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                               const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);
    template <typename DecodeStep>
    EntryDataResult ReadCoded(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                              std::uint64_t dataSize, const std::atomic<bool>& cancelled, EntrySink& sink,
                              std::string& problem, DecodeStep step);
    EntryDataResult ReadDeflated(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                 const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);
    EntryDataResult ReadDeflate64(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                  const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);
    EntryDataResult ReadLzma(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                             const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);
    EntryDataResult ReadWideLzma(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                 const SevenZipCoder& coder, const std::atomic<bool>& cancelled, EntrySink& sink,
                                 std::string& problem);

    z_stream stream_{};
    lzma_stream lzma_ = LZMA_STREAM_INIT;  // set up again for each LZMA entry
    Inflater inflater_;                    // its buffers taken at the first Deflate64 entry
    LzmaStream wideLzma_;                  // its memory taken at the first LZMA entry liblzma refuses
    bool ready_ = false;                   // the inflater and the buffer exist
    char* output_ = nullptr;
};

}  // namespace archiver
