// An inflater of Deflate and of Deflate64, the method a desktop's own zip
// tool uses for large files (zlib inflates Deflate only). Deflate64 is
// Deflate with a 64 KiB window: distance codes 30 and 31 reach up to 65,536
// bytes back, and length code 285 carries 16 extra bits (lengths of 3 to
// 65,538) in place of the fixed length 258.
//
// The input comes from the network: every code is checked (a table that
// over-subscribes, or leaves codes unused where Deflate does not allow it, a
// distance before the output's start, a symbol the variant does not have,
// input that ends early), and the output is handed on in runs of about
// kRunSize bytes (kMostRun at most), so that the caller bounds it and looks
// at its cancel flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "codecs/byte_source.h"
#include "common/checked_array.h"

namespace archiver {

enum class InflateVariant { Deflate, Deflate64 };

class Inflater {
public:
    static constexpr size_t kWindow = 64u << 10;
    static constexpr size_t kRunSize = 512u << 10;
    static constexpr size_t kLongestMatch = 65538;  // length code 285 with its 16 extra bits
    static constexpr size_t kMostRun = kWindow + kRunSize + kLongestMatch;

    // The window and the output buffer (about 640 KiB). False without memory.
    [[nodiscard]] bool Allocate();

    enum class Result { End, Damaged, Stopped };
    // Inflates one whole stream read from `input`: End after its last block,
    // Damaged for data that is not a valid stream of `variant` (or that ends
    // early), Stopped when `out` answered false. `out` gets the output in
    // runs.
    [[nodiscard]] Result Inflate(ByteSource& input, InflateVariant variant,
                                 const std::function<bool(const std::uint8_t*, size_t)>& out);

private:
    CheckedArray<std::uint8_t> buffer_;
};

}  // namespace archiver
