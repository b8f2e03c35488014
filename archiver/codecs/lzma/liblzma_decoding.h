// Decoding with liblzma, beside this library's own LZMA2 decoder: a whole
// small stream at once (the 7z header), the LZMA coders of the folders that
// decode from start to end (plain LZMA, BCJ2's call and jump streams), and
// raw LZMA2 (the reference the own decoder is fuzzed against). LZMA whose
// literal coders take more than four bits, which liblzma refuses, goes to
// this library's own LzmaStream (`WideLzma`).
#pragma once

#include <lzma.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "codecs/lzma/lzma_symbols.h"
#include "common/checked_array.h"
#include "sevenzip/header.h"

namespace archiver {

enum class DecodeResult { Ok, Damaged, Unsupported, Stopped, NoMemory };

// The lc, lp and pb of an LZMA coder; false when it is none or they are not
// valid.
bool LzmaCoderProperties(const SevenZipCoder& coder, lzma::Properties& properties);

// True for an LZMA coder whose literal coders are chosen by more than four
// bits (lc + lp above 4, up to 12, as 7-Zip allows): liblzma refuses it, so
// this library's own LzmaStream decodes it.
bool WideLzma(const SevenZipCoder& coder);

// Decodes exactly `outSize` bytes from a Copy, LZMA or LZMA2 coder's input
// into `out`, whose memory is only touched as the data comes: a size the
// data does not hold costs nothing. The dictionary is never larger than the
// output, whatever the coder's properties claim. Ends early, with Stopped,
// once `stop` is set.
[[nodiscard]] DecodeResult DecodeWhole(const SevenZipCoder& coder, const std::uint8_t* in, size_t inSize,
                                       size_t outSize, CheckedArray<std::uint8_t>& out, const std::atomic<bool>& stop);

// The dictionary an LZMA or LZMA2 coder's properties ask for, no larger than
// the output it decodes (a stream never reaches back further than what it
// has produced); 0 for properties that are not valid.
std::uint64_t CoderDictionary(const SevenZipCoder& coder, std::uint64_t outSize);

// Sets up `stream` to decode the `outSize` bytes of an LZMA or LZMA2 coder's
// output, of which no more than `reach` bytes will be asked for (the
// dictionary need not be larger).
// LZMA in 7z comes without an end mark as a rule (sometimes with one): the
// stream ends after `outSize` bytes. Damaged for properties that are not
// valid, NoMemory when liblzma cannot have its dictionary.
[[nodiscard]] DecodeResult StartCoderDecoder(lzma_stream& stream, const SevenZipCoder& coder, std::uint64_t outSize,
                                             std::uint64_t reach);

// A raw LZMA2 decoder with the given dictionary size (at least liblzma's
// smallest). False when liblzma cannot set it up. A decoder set up before
// keeps its dictionary's memory when the size is the same.
[[nodiscard]] bool StartLzma2Decoder(lzma_stream& stream, std::uint64_t dictionarySize);

}  // namespace archiver
