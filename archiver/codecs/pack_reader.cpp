/*
 * Serves consecutive pieces of one stretch of a file from a shared buffer. Begin sets the stretch,
 * Peek refills the buffer only when it holds fewer bytes than asked, and Take moves past the bytes
 * the caller used.
 */
#include "codecs/pack_reader.h"

#include <algorithm>
#include <cstring>

#include "common/positioned_io.h"

namespace archiver {

void PackReader::Begin(int fd, std::uint64_t offset, std::uint64_t size) {
    fd_ = fd;
    next_ = offset;
    unread_ = size;
    begin_ = end_ = 0;
}

const std::uint8_t* PackReader::Peek(size_t count, size_t& available) {
    const size_t room = buffer_.size() - padding_;
    // Bytes already held move to the front before the refill, so the requested piece lies in one
    // place.
    if (end_ - begin_ < count && unread_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
        const size_t size = static_cast<size_t>(std::min<std::uint64_t>(unread_, room - end_));
        if (!ReadAt(fd_, buffer_.data() + end_, size, next_)) return nullptr;
        end_ += size;
        next_ += size;
        unread_ -= size;
        // The padding after the data is zeroed, so reading a little past the end sees zeros.
        std::memset(buffer_.data() + end_, 0, padding_);
    }
    available = std::min(count, end_ - begin_);
    return buffer_.data() + begin_;
}

}  // namespace archiver
