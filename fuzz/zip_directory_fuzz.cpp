// The zip reader of the archiver library takes packages from the network.
// Any bytes must be read as a central directory or refused, without a memory
// error, an overflow or an allocation beyond what the bytes can hold; what
// is read must keep every entry, its name and its data inside the archive;
// every local header is checked against its entry, and every entry whose
// header agrees is inflated: never more than its size comes out, and all of
// it only when the data is whole.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "zip/directory.h"
#include "zip/entry_data.h"

namespace {

class MemoryBytes : public archiver::ArchiveBytes {
public:
    MemoryBytes(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(void* buffer, size_t size, std::uint64_t offset) override {
        if (offset > size_ || size > size_ - offset) return false;
        std::memcpy(buffer, data_ + offset, size);
        return true;
    }

private:
    const std::uint8_t* data_;
    size_t size_;
};

// Counts what an entry gives, up to a limit that keeps a run short.
class CountingSink : public archiver::EntrySink {
public:
    bool Write(const char*, size_t size) override {
        bytes += size;
        return bytes <= kLimit;
    }
    static constexpr std::uint64_t kLimit = 64u << 20;
    std::uint64_t bytes = 0;
};

// The input as a file, for the reader of entries' data (it reads a descriptor).
int InputFile(const std::uint8_t* data, size_t size) {
    static const int fd = ::memfd_create("zip-directory-fuzz", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    FUZZ_CHECK(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
    return fd;
}

void ReadEntryData(const archiver::ZipEntry& entry, std::uint64_t dataOffset, int fd, size_t size) {
    if ((entry.flags & archiver::kZipEncrypted) ||
        (entry.method != archiver::kZipStored && entry.method != archiver::kZipDeflated))
        return;
    static archiver::EntryDataReader reader;
    archiver::ArchiveWindow window(fd, size);
    const std::atomic<bool> cancelled{false};
    CountingSink sink;
    std::string problem;
    const archiver::EntryDataResult result = reader.Read(window, entry, dataOffset, cancelled, sink, problem);
    FUZZ_CHECK(sink.bytes <= entry.size || result == archiver::EntryDataResult::SinkFailed);
    if (result == archiver::EntryDataResult::Whole) FUZZ_CHECK(sink.bytes == entry.size);
    if (result == archiver::EntryDataResult::Damaged) FUZZ_CHECK(!problem.empty());
}

// The most a local header with its name and extra field can take.
constexpr size_t kLargestLocalHeader = archiver::kZipLocalHeaderSize + 2 * 0xFFFF;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    MemoryBytes bytes(data, size);
    archiver::ZipDirectory directory;
    std::string problem;
    if (archiver::ReadZipDirectory(bytes, directory, problem) != archiver::ZipDirectoryResult::Read) {
        FUZZ_CHECK(!problem.empty());
        return 0;
    }
    FUZZ_CHECK(directory.entries.size() <= size / 46);
    FUZZ_CHECK(directory.directoryOffset <= size);
    const int fd = InputFile(data, size);
    for (const archiver::ZipEntry& entry : directory.entries) {
        FUZZ_CHECK(entry.rawName + entry.rawNameLength <= directory.names.size());
        FUZZ_CHECK(entry.name + entry.nameLength <= directory.names.size());
        FUZZ_CHECK(entry.localHeaderOffset < directory.directoryOffset);
        FUZZ_CHECK(entry.dataLimit <= directory.directoryOffset);
        const size_t offset = static_cast<size_t>(entry.localHeaderOffset);
        const std::string_view header(reinterpret_cast<const char*>(data) + offset,
                                      std::min(size - offset, kLargestLocalHeader));
        std::uint64_t dataOffset = 0;
        size_t needed = 0;
        std::string localProblem;
        if (archiver::CheckLocalHeader(directory, entry, header, dataOffset, needed, localProblem)) {
            FUZZ_CHECK(dataOffset + entry.compressedSize <= entry.dataLimit);
            if (!entry.overlaps) ReadEntryData(entry, dataOffset, fd, size);
        } else {
            FUZZ_CHECK(!localProblem.empty() || needed > header.size());
        }
    }
    return 0;
}
