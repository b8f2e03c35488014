#include "zip/entry_data.h"

#include <cstdlib>

#include "common/positioned_io.h"

namespace archiver {
namespace {

bool Cancelled(const std::atomic<bool>& cancelled) { return cancelled.load(std::memory_order_relaxed); }

}  // namespace

ArchiveWindow::ArchiveWindow(int fd, std::uint64_t fileSize)
    : fd_(fd), fileSize_(fileSize), buffer_(static_cast<char*>(std::malloc(kSize))) {}

ArchiveWindow::~ArchiveWindow() { std::free(buffer_); }

bool ArchiveWindow::Get(std::uint64_t offset, size_t size, std::string_view& bytes) {
    if (!buffer_ || size > kSize) return false;
    if (offset >= fileSize_) {
        bytes = {};
        return true;
    }
    const size_t available = static_cast<size_t>(std::min<std::uint64_t>(size, fileSize_ - offset));
    if (offset < start_ || offset + available > start_ + length_) {
        length_ = static_cast<size_t>(std::min<std::uint64_t>(kSize, fileSize_ - offset));
        start_ = offset;
        if (!ReadAt(fd_, buffer_, length_, offset)) {
            length_ = 0;
            return false;
        }
    }
    bytes = std::string_view(buffer_ + (offset - start_), available);
    return true;
}

EntryDataReader::EntryDataReader() {
    output_ = static_cast<char*>(std::malloc(kOutputSize));
    // Zip entries hold raw deflate streams, without zlib's header.
    ready_ = output_ && ::inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

EntryDataReader::~EntryDataReader() {
    if (ready_) ::inflateEnd(&stream_);
    std::free(output_);
}

EntryDataResult EntryDataReader::Read(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                      const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem) {
    if (!ready_) {
        problem = "Not enough memory";
        return EntryDataResult::Damaged;
    }
    return entry.method == kZipStored ? ReadStored(window, entry, dataOffset, cancelled, sink, problem)
                                      : ReadDeflated(window, entry, dataOffset, cancelled, sink, problem);
}

EntryDataResult EntryDataReader::ReadStored(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                            const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem) {
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < entry.size;) {
        if (Cancelled(cancelled)) return EntryDataResult::Cancelled;
        std::string_view block;
        const size_t want = static_cast<size_t>(std::min<std::uint64_t>(entry.size - done, ArchiveWindow::kSize));
        if (!window.Get(dataOffset + done, want, block) || block.empty()) {
            problem = "Data Error : unexpected end of data";
            return EntryDataResult::Damaged;
        }
        crc = ZipCrc32(block, crc);
        if (!sink.Write(block.data(), block.size())) return EntryDataResult::SinkFailed;
        done += block.size();
    }
    if (crc != entry.crc) {
        problem = "CRC Failed";
        return EntryDataResult::Damaged;
    }
    return EntryDataResult::Whole;
}

EntryDataResult EntryDataReader::ReadDeflated(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                              const std::atomic<bool>& cancelled, EntrySink& sink,
                                              std::string& problem) {
    ::inflateReset(&stream_);
    stream_.avail_in = 0;
    std::uint64_t consumed = 0, produced = 0;
    std::uint32_t crc = 0;
    for (;;) {
        if (Cancelled(cancelled)) return EntryDataResult::Cancelled;
        if (stream_.avail_in == 0 && consumed < entry.compressedSize) {
            std::string_view block;
            const size_t want =
                static_cast<size_t>(std::min<std::uint64_t>(entry.compressedSize - consumed, ArchiveWindow::kSize));
            if (!window.Get(dataOffset + consumed, want, block) || block.empty()) {
                problem = "Data Error : unexpected end of data";
                return EntryDataResult::Damaged;
            }
            stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
            stream_.avail_in = static_cast<uInt>(block.size());
            consumed += block.size();
        }
        stream_.next_out = reinterpret_cast<Bytef*>(output_);
        stream_.avail_out = static_cast<uInt>(kOutputSize);
        const int status = ::inflate(&stream_, Z_NO_FLUSH);
        const size_t made = kOutputSize - stream_.avail_out;
        if (made > entry.size - produced) {
            problem = "Data Error : the data is longer than the entry's size";
            return EntryDataResult::Damaged;
        }
        if (made > 0) {
            crc = ZipCrc32(std::string_view(output_, made), crc);
            produced += made;
            if (!sink.Write(output_, made)) return EntryDataResult::SinkFailed;
        }
        if (status == Z_STREAM_END) break;
        const bool starved = status == Z_BUF_ERROR && stream_.avail_in == 0 && consumed == entry.compressedSize;
        if ((status != Z_OK && status != Z_BUF_ERROR) || starved) {
            problem = starved ? "Data Error : unexpected end of data" : "Data Error";
            return EntryDataResult::Damaged;
        }
    }
    if (produced != entry.size) {
        problem = "Data Error : the data is shorter than the entry's size";
        return EntryDataResult::Damaged;
    }
    if (crc != entry.crc) {
        problem = "CRC Failed";
        return EntryDataResult::Damaged;
    }
    return EntryDataResult::Whole;
}

}  // namespace archiver
