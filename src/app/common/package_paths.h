// Where the package and the engine's resume file lie in a download folder.
#pragma once

#include "base/text.h"

namespace qinglan {

// The package's name inside the download folder: PackageFileName of
// StartupConfig without its empty, "." and ".." parts. The configuration may
// name a folder inside the download folder ("客户端/包.7z"), never one outside
// it: the engine would follow a "../" and save the package there.
Text PackageNameInFolder();

// The package in `folder`. A folder typed without its trailing "/" still
// names the folder the engine saves into, so the separator is put in between;
// the empty folder gives the name alone.
Text PackagePathIn(const Text& folder);

// The engine's resume file beside a package: its path followed by ".aria2".
Text ResumeFilePathOf(const Text& packagePath);

}  // namespace qinglan
