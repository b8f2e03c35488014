// Writes one file at a time through a large buffer: many small blocks from a
// decoder become few large writes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace archiver {

class FileWriter {
public:
    static constexpr size_t kBufferSize = 4u << 20;

    // `written` counts the bytes that reach the disk (may be null).
    explicit FileWriter(std::atomic<std::uint64_t>* written);
    ~FileWriter();
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Starts a file on an open descriptor, which the writer now owns.
    void Begin(int fd);
    // Appends bytes; `offset` places them elsewhere in the file (a sparse
    // file's data after a hole). False once a write has failed.
    bool Write(const void* data, size_t size, std::int64_t offset = -1);
    // Writes what is buffered, extends the file to `size` when holes end it,
    // and closes it. The descriptor is handed to `beforeClose` first. False
    // with errno set when any write failed.
    template <typename BeforeClose>
    bool Finish(std::uint64_t size, BeforeClose&& beforeClose) {
        const bool ok = Flush() && Extend(size);
        if (fd_ >= 0) beforeClose(fd_);
        return Close() && ok;
    }
    bool Failed() const { return error_ != 0; }
    int Error() const { return error_; }

private:
    bool Flush();
    bool Extend(std::uint64_t size);
    bool Close();
    bool WriteOut(const char* data, size_t size, std::uint64_t offset);

    std::atomic<std::uint64_t>* written_;
    char* buffer_ = nullptr;
    size_t used_ = 0;
    std::uint64_t bufferOffset_ = 0;  // file offset of buffer_[0]
    std::uint64_t end_ = 0;           // end of the data given so far
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace archiver
