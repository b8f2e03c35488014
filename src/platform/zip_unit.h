// The window runtime's zip unit: unpacks a zip archive into a folder.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

struct UnpackOptions {
    // Every file for the owner alone: 0600, or 0700 for a program (an entry
    // stored with any execute right).
    bool ownerOnly = false;
};

// Creates the folder level by level and writes every entry into it,
// overwriting. Each file is written beside its target and moved into place
// only once its bytes have passed their CRC check, so a damaged entry leaves
// the old file whole. Refused, and skipped: a name that would land outside
// the folder (a ".." step or an absolute name), a name longer than 1024 bytes
// or with a part longer than 255, a name holding a zero byte, and links and
// every other entry that is neither a file nor a folder. The Unix rights
// stored in the archive are kept up to rwxr-xr-x, so a carried program stays
// executable, but no set-id or sticky bit and no write right of others. True
// when the archive could be read to its end and every entry was written.
bool UnpackZip(const Text& archivePath, const Text& folder, const UnpackOptions& options = {});

}  // namespace qinglan::platform
