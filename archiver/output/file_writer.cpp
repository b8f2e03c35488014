/*
 * Gathers one file's writes in a 4 MiB buffer that covers one contiguous range starting at
 * bufferOffset_. The buffer goes out as a positioned write when it fills, when a write lands
 * outside the range, or at Finish. The errno of the first failure is kept in error_, which makes
 * every later Write fail until Begin resets it for the next file. Each byte that WriteAt accepts
 * is added to the optional counter.
 */
#include "output/file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/positioned_io.h"

namespace archiver {

FileWriter::FileWriter(std::atomic<std::uint64_t>* written) : written_(written) {
    // When malloc fails, buffer_ stays null and Write sends every block out directly.
    buffer_ = static_cast<char*>(std::malloc(kBufferSize));
}

FileWriter::~FileWriter() {
    Close();
    std::free(buffer_);
}

void FileWriter::Begin(int fd) {
    // Any file still open from before is flushed into nothing and closed here; its buffered bytes
    // were already dropped by Close.
    Close();
    fd_ = fd;
    used_ = 0;
    bufferOffset_ = 0;
    end_ = 0;
    error_ = 0;
}

bool FileWriter::WriteOut(const char* data, size_t size, std::uint64_t offset) {
    if (!WriteAt(fd_, data, size, offset)) {
        error_ = errno;
        return false;
    }
    if (written_) written_->fetch_add(size, std::memory_order_relaxed);
    return true;
}

bool FileWriter::Flush() {
    if (error_) return false;
    const bool ok = used_ == 0 || WriteOut(buffer_, used_, bufferOffset_);
    // The offset moves on even after a failure, so the buffer's next range begins where this one
    // ended.
    bufferOffset_ += used_;
    used_ = 0;
    return ok;
}

bool FileWriter::Write(const void* data, size_t size, std::int64_t offset) {
    if (error_ || fd_ < 0) return false;
    // A negative offset appends at end_, the highest end any write has reached so far.
    const std::uint64_t at = offset < 0 ? end_ : static_cast<std::uint64_t>(offset);
    // Example: the buffer holds 10 bytes at offset 100 and a write arrives at 200, so those 10
    // bytes go out first and buffering restarts at 200.
    if (at != bufferOffset_ + used_ && !Flush()) return false;
    if (used_ == 0) bufferOffset_ = at;
    if (end_ < at + size) end_ = at + size;
    // A block as large as the buffer goes out directly, without a copy.
    if (!buffer_ || (used_ == 0 && size >= kBufferSize)) {
        const bool ok = WriteOut(static_cast<const char*>(data), size, at);
        bufferOffset_ = at + size;
        return ok;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const size_t room = kBufferSize - used_;
        const size_t take = size < room ? size : room;
        std::memcpy(buffer_ + used_, bytes, take);
        used_ += take;
        bytes += take;
        size -= take;
        // A full buffer is written out at once so the loop can keep copying from its start.
        if (used_ == kBufferSize && !Flush()) return false;
    }
    return true;
}

bool FileWriter::Extend(std::uint64_t size) {
    // The file only ever grows here: data ending at 1000 with a size of 4096 gets ftruncate to
    // 4096, which leaves a trailing hole.
    if (size <= end_ || fd_ < 0) return true;
    if (::ftruncate(fd_, static_cast<off_t>(size)) == 0) return true;
    error_ = errno;
    return false;
}

bool FileWriter::Close() {
    if (fd_ < 0) return error_ == 0;
    // An error from close is kept only when no earlier write failed, and errno is set to the kept
    // error so the caller sees the first failure.
    if (::close(fd_) != 0 && !error_) error_ = errno;
    fd_ = -1;
    used_ = 0;
    if (error_) errno = error_;
    return error_ == 0;
}

}  // namespace archiver
