// Decoding with liblzma: a whole small stream at once (the 7z header), and
// the LZMA2 decoder the parallel extraction runs on each block.
#pragma once

#include <lzma.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "checked_array.h"
#include "sevenzip_header.h"

namespace archiver {

enum class DecodeResult { Ok, Damaged, Unsupported, Stopped };

// Decodes exactly `outSize` bytes from a Copy, LZMA or LZMA2 coder's input
// into `out`, whose memory is only touched as the data comes: a size the
// data does not hold costs nothing. The dictionary is never larger than the
// output, whatever the coder's properties claim. Ends early, with Stopped,
// once `stop` is set.
[[nodiscard]] DecodeResult DecodeWhole(const SevenZipCoder& coder, const std::uint8_t* in, size_t inSize,
                                       size_t outSize, CheckedArray<std::uint8_t>& out, const std::atomic<bool>& stop);

// A raw LZMA2 decoder with the given dictionary size (at least liblzma's
// smallest). False when liblzma cannot set it up. A decoder set up before
// keeps its dictionary's memory when the size is the same.
[[nodiscard]] bool StartLzma2Decoder(lzma_stream& stream, std::uint64_t dictionarySize);

}  // namespace archiver
