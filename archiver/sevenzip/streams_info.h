// The streams part of a 7z header: the pack streams stored in the file, the
// folders (chains of coders) that decode them, and the files' data streams
// inside each folder's unpacked stream. The main header and an encoded
// header both describe their data so.
#pragma once

#include <cstdint>

#include "sevenzip/header.h"
#include "sevenzip/header_bytes.h"

namespace archiver {

struct StreamsInfo {
    std::uint64_t packPosition = 0;  // of the first pack stream, after the signature header
    std::uint64_t packCount = 0;
    // The pack streams' sizes, read where they lie in the header when the
    // folders are placed: the header outlives the reading.
    HeaderBytes packSizes{nullptr, 0};
    CheckedArray<SevenZipFolder> folders;
    CheckedArray<SevenZipBcj2> bcj2;       // of the folders whose chain is Bcj2
    CheckedArray<SevenZipStream> streams;  // folder by folder, in order
};

// Reads a streams block, from after its id up to and with its end mark, and
// places each folder's pack streams, which must lie inside the file's
// `fileSize` bytes, each folder's holding one byte at least. Ok, Damaged or
// UnsupportedHeader.
[[nodiscard]] SevenZipRead ReadStreamsInfo(HeaderBytes& reader, std::uint64_t fileSize, StreamsInfo& info);

}  // namespace archiver
