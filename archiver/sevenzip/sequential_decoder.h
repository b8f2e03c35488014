// The folders whose data decodes only from its start to its end: LZMA,
// LZMA or LZMA2 with the x86 branch filter after it (7-Zip's choice for
// programs), and BCJ2's four streams (its choice for programs at its highest
// levels). LZMA2 is this library's own decoder's, LZMA liblzma's; the x86
// and BCJ2 filters are this library's own. A filtered folder is one unit of
// work on two threads, the main stream decoding on one while the other
// filters it; the other threads decode the other folders.
#pragma once

#include <atomic>
#include <cstdint>

#include "codecs/lzma/lzma2_block_decoder.h"
#include "sevenzip/header.h"

namespace archiver {

// True for a folder this decoder takes.
bool DecodesSequentially(const SevenZipFolder& folder);

// The memory decoding `folder` takes: the decoders' dictionaries and state,
// and the buffers.
std::uint64_t SequentialMemory(const SevenZipArchive& archive, const SevenZipFolder& folder);

enum class SequentialResult { Whole, Damaged, Stopped, NoMemory };

// Decodes folder `index` of the archive open at `fd` into `output`;
// `produced` counts what it gave out.
[[nodiscard]] SequentialResult DecodeSequentially(int fd, const SevenZipArchive& archive, std::uint64_t index,
                                                  BlockOutput& output, std::uint64_t& produced,
                                                  const std::atomic<bool>& stop);

}  // namespace archiver
