// 7z archives decoded by this library itself, on the extraction's threads:
// the LZMA2 blocks of each folder (and stored folders, in slices) are decoded
// on separate cores, each straight into its own place in the files.
#pragma once

#include "extraction/extraction.h"
#include "extraction/name_filter.h"

namespace archiver {

// False, with nothing written, when the archive is not one this path takes:
// not a 7z archive, or a sound header whose folders use coders other than
// LZMA2 and Copy. The caller then extracts it through libarchive. A damaged
// or unreadable header is reported here, as damage, and never handed on.
bool ExtractSevenZip(Extraction& extraction, const NameFilter& filter);

}  // namespace archiver
