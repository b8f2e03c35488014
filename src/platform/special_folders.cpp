/*
 * Gives the program's folders as GBK text, each ending in "/": the data folder comes from the
 * environment and the program's folder from the /proc/self/exe link. An empty text means the
 * folder cannot be named.
 */
#include "platform/special_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/gbk.h"

namespace qinglan::platform {
namespace {

Text WithTrailingSlash(const std::string& utf8Folder) {
    // An empty folder stays empty rather than becoming "/", so callers can still tell a failure
    // apart.
    if (utf8Folder.empty()) return {};
    Text folder = Utf8ToGbk(utf8Folder);
    if (folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

Text AppDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') return WithTrailingSlash(dataHome);
    // A relative home would name a folder under whatever folder the program
    // was started in.
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return {};
    return WithTrailingSlash(std::string(home) + "/.local/share");
}

Text ProgramFolder() {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return WithTrailingSlash(self.parent_path().string());
}

}  // namespace qinglan::platform
