// The data of one zip entry: read from the archive through a window,
// inflated when it is deflated, and checked against the size and CRC that
// the central directory gives. Never more than that size is handed on.
#pragma once

#include <zlib.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// One thread's inflater and output buffer, reused for every entry it reads.
class EntryDataReader {
public:
    static constexpr size_t kOutputSize = 512u << 10;

    EntryDataReader();
    ~EntryDataReader();
    EntryDataReader(const EntryDataReader&) = delete;
    EntryDataReader& operator=(const EntryDataReader&) = delete;

    // Reads the stored or deflated entry whose data begins at `dataOffset`
    // into `sink`. Damaged (with `problem`) when the data ends early, does
    // not inflate, comes out longer or shorter than the entry's size, or
    // fails its CRC. `cancelled` is looked at between blocks.
    [[nodiscard]] EntryDataResult Read(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                       const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);

private:
    EntryDataResult ReadStored(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                               const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);
    EntryDataResult ReadDeflated(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                 const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem);

    z_stream stream_{};
    bool ready_ = false;  // the inflater and the buffer exist
    char* output_ = nullptr;
};

}  // namespace archiver
