#include "extraction/unnamed_entry.h"

namespace archiver {

std::string UnnamedEntryName(std::string_view archivePath) {
    const size_t slash = archivePath.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? archivePath : archivePath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + "~";
    return std::string(name.substr(0, dot));
}

}  // namespace archiver
