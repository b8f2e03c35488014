// Decoding with liblzma: a whole small stream at once (the 7z header), and
// the LZMA2 decoder the parallel extraction runs on each block.
#pragma once

#include <lzma.h>

#include <cstddef>
#include <cstdint>

#include "sevenzip_header.h"

namespace archiver {

enum class DecodeResult { Ok, Damaged, Unsupported };

// Decodes exactly `outSize` bytes from a Copy, LZMA or LZMA2 coder's input.
DecodeResult DecodeWhole(const SevenZipCoder& coder, const std::uint8_t* in, size_t inSize, std::uint8_t* out,
                         size_t outSize);

// A raw LZMA2 decoder with the given dictionary size (at least liblzma's
// smallest). False when liblzma cannot set it up.
bool StartLzma2Decoder(lzma_stream& stream, std::uint64_t dictionarySize);

}  // namespace archiver
