// The window runtime's zip unit: unpacks a zip archive into a folder.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// Creates the folder level by level and writes every entry into it,
// overwriting. An entry whose name would land outside the folder (a ".."
// step or an absolute name) is skipped. Unix permission bits stored in the
// archive are kept, so a carried program stays executable. True when the
// archive could be read to its end and every entry written.
bool UnpackZip(const Text& archivePath, const Text& folder);

}  // namespace qinglan::platform
