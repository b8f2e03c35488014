// Chooses how an archive is extracted and carries the extraction out, on the
// thread that calls it.
#pragma once

#include "extraction.h"

namespace archiver {

// 7z archives go to this library's own reader (on as many threads as the
// extraction may use), zip archives to their parallel path when it may use
// several; everything else, and whatever those paths do not take, is read
// by libarchive one entry after the other.
void RunExtraction(Extraction& extraction);

}  // namespace archiver
