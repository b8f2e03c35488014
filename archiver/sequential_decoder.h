// The folders whose data decodes only from its start to its end, on one
// thread: LZMA, LZMA or LZMA2 with the x86 branch filter after it (7-Zip's
// choice for programs), and BCJ2's four streams (its choice for programs at
// its highest levels). liblzma decodes LZMA, LZMA2 and the x86 filter; the
// BCJ2 filter is this library's own (Bcj2Decoder). Such a folder is one
// unit of work, while the other threads decode the other folders.
#pragma once

#include <atomic>
#include <cstdint>

#include "lzma2_block_decoder.h"
#include "sevenzip_header.h"

namespace archiver {

// True for a folder this decoder takes.
bool DecodesSequentially(const SevenZipFolder& folder);

// The memory decoding `folder` takes: liblzma's dictionaries and state, and
// the input buffers.
std::uint64_t SequentialMemory(const SevenZipArchive& archive, const SevenZipFolder& folder);

enum class SequentialResult { Whole, Damaged, Stopped, NoMemory };

// Decodes folder `index` of the archive open at `fd` into `output`;
// `produced` counts what it gave out.
[[nodiscard]] SequentialResult DecodeSequentially(int fd, const SevenZipArchive& archive, std::uint64_t index,
                                                  BlockOutput& output, std::uint64_t& produced,
                                                  const std::atomic<bool>& stop);

}  // namespace archiver
