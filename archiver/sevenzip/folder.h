// One folder of a 7z header: its coders, how their streams are bound
// together and which of its inputs read pack streams, and the chain this
// library makes of them (SevenZipChain).
#pragma once

#include <cstdint>

#include "common/checked_array.h"
#include "sevenzip/header.h"
#include "sevenzip/header_bytes.h"

namespace archiver {

// The least a folder of a BCJ2 chain takes in the header: its coder count,
// four coders (BCJ2's of 7 bytes, two LZMA coders of 10, one of 2 at least),
// three bind pairs and four pack stream indices.
inline constexpr std::uint64_t kBcj2FolderBytes = 1 + 7 + 10 + 10 + 2 + 6 + 4;

// Reads a folder's coders from the reader's place and sets `folder`'s
// coder, output count, main output, pack stream count and chain; a BCJ2
// chain's record is added to `bcj2` (with `bcj2` full, the chain is Other).
// Ok, Damaged or UnsupportedHeader.
[[nodiscard]] SevenZipRead ReadFolder(HeaderBytes& reader, SevenZipFolder& folder, CheckedArray<SevenZipBcj2>& bcj2);

// The most outputs of a chain this library decodes itself.
inline constexpr unsigned kChainOutputs = 4;

// Takes the sizes a folder's chain needs from the unpacked sizes of its
// first outputs (`sizes`, kChainOutputs of them). False when they do not
// agree (a filter that would change the size of what it reads).
[[nodiscard]] bool TakeChainSizes(SevenZipFolder& folder, CheckedArray<SevenZipBcj2>& bcj2, const std::uint64_t* sizes);

}  // namespace archiver
