// A fuzz input handed to a decoder as its source in runs of a given size
// (all at once for 0), so that the decoder's input runs out at every point.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codecs/byte_source.h"

class InputRuns final : public archiver::ByteSource {
public:
    InputRuns(const std::uint8_t* data, size_t size, size_t run)
        : at_(data), end_(data + size), run_(run == 0 ? size : run) {}
    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override {
        if (at_ == end_) return false;
        begin = at_;
        at_ += std::min(run_, static_cast<size_t>(end_ - at_));
        end = at_;
        return true;
    }

private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    size_t run_;
};
