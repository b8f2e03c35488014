// A stream of bytes handed out a run at a time: a decoder's output, or a pack
// stream read from the archive.
#pragma once

#include <cstdint>

namespace archiver {

class ByteSource {
public:
    // The next run of bytes: false at the stream's end or on damage. The run
    // stays valid until the next call.
    virtual bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) = 0;

protected:
    ~ByteSource() = default;
};

}  // namespace archiver
