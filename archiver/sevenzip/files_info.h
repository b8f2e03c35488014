// The files part of a 7z header: how many files there are, and for each its
// name, whether it has data, whether it is a folder, its attributes and its
// modification time.
#pragma once

#include <atomic>
#include <cstdint>

#include "sevenzip/header.h"
#include "sevenzip/header_bytes.h"

namespace archiver {

// Reads a files block, from after its id up to and with its end mark, into
// `archive.files` and `archive.names`. Each file with data takes the next of
// the `streamCount` streams the header listed before, and every stream must
// be taken.
[[nodiscard]] SevenZipRead ReadFilesInfo(HeaderBytes& reader, std::uint64_t streamCount, SevenZipArchive& archive,
                                         const std::atomic<bool>& stop);

// The UTF-8 form of `units` UTF-16 code units (low byte first), written to
// `out` unless it is null; returns its length. Unpaired surrogates become
// U+FFFD.
std::uint64_t Utf16ToUtf8(const std::uint8_t* data, std::uint64_t units, char* out);

}  // namespace archiver
