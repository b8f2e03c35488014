// Zip archives through the library's own reader: the central directory read
// once and checked (zip/directory.h), every entry named and sized by it, its
// local header checked against it, its data inflated and checked against
// its CRC. The entries are cut once into runs of about equal work that keep
// a folder's files together, and the extraction's threads take the runs in
// order. Entries this reader does not inflate (encrypted ones, methods other
// than stored and deflate) make the whole archive go to libarchive, after the
// same checks.
#pragma once

#include "extraction/extraction.h"
#include "extraction/name_filter.h"

namespace archiver {

void ExtractZip(Extraction& extraction, const NameFilter& filter);

}  // namespace archiver
