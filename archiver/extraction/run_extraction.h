// Chooses how an archive is extracted and carries the extraction out, on the
// thread that calls it.
#pragma once

#include "extraction/extraction.h"

namespace archiver {

// Zip archives go to the library's own zip reader, 7z archives to its own 7z
// reader (on as many threads as the extraction may use); everything else,
// and whatever those paths do not take, is read by libarchive one entry
// after the other.
void RunExtraction(Extraction& extraction);

}  // namespace archiver
