// The name an entry takes when the archive stores none: an archive made from
// a stream (`7z a -si`) holds one file without a name. 7-Zip extracts it
// under the archive's own name, without its extension, and so does this
// library, so that such a package installs its file instead of nothing.
#pragma once

#include <string>
#include <string_view>

namespace archiver {

// The last step of `archivePath` without its extension ("game.7z" gives
// "game"); a name without an extension gets "~" added, so that the entry
// never takes the archive's own name ("package" gives "package~").
std::string UnnamedEntryName(std::string_view archivePath);

}  // namespace archiver
