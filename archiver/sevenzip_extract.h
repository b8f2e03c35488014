// 7z archives decoded by this library itself, on several threads: the LZMA2
// blocks of each folder (and stored folders, in slices) are decoded on
// separate cores, each straight into its own place in the files.
#pragma once

#include "extraction.h"
#include "name_filter.h"

namespace archiver {

// False, with nothing written, when the archive is not one this path takes:
// not a 7z archive, a header it does not decode, coders other than LZMA2 and
// Copy, or a single block (no parallel work). The caller then extracts it
// through libarchive, which also reports a damaged header.
bool ExtractSevenZipInParallel(Extraction& extraction, const NameFilter& filter);

}  // namespace archiver
