#include "platform/zip_unit.h"

#include <sys/stat.h>
#include <unzip.h>

#include <fstream>
#include <vector>

#include "platform/files.h"

namespace qinglan::platform {
namespace {

// The entry's name as a relative path inside the folder, or empty when it
// would leave the folder.
std::filesystem::path SafeRelativePath(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    const std::filesystem::path path(name);
    if (name.empty() || path.is_absolute() || path.has_root_name()) return {};
    for (const auto& part : path)
        if (part == "..") return {};
    return path.lexically_normal();
}

bool WriteEntry(unzFile zip, const std::filesystem::path& target) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    bool ok = static_cast<bool>(out);
    std::vector<char> buffer(1 << 16);
    for (int read; ok && (read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) != 0;) {
        if (read < 0) {
            ok = false;
            break;
        }
        ok = static_cast<bool>(out.write(buffer.data(), read));
    }
    return unzCloseCurrentFile(zip) == UNZ_OK && ok && static_cast<bool>(out.flush());
}

}  // namespace

bool UnpackZip(const Text& archivePath, const Text& folder) {
    const std::filesystem::path root = GbkPath(folder);
    std::error_code error;
    std::filesystem::create_directories(root, error);
    unzFile zip = unzOpen64(GbkPath(archivePath).c_str());
    if (!zip) return false;
    bool ok = true;
    int step = unzGoToFirstFile(zip);
    for (; step == UNZ_OK; step = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        char name[4096];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        const auto relative = SafeRelativePath(name);
        if (relative.empty()) continue;
        const auto target = root / relative;
        const bool isFolder = std::string_view(name).ends_with('/') || std::string_view(name).ends_with('\\');
        std::filesystem::create_directories(isFolder ? target : target.parent_path(), error);
        if (isFolder) continue;
        if (!WriteEntry(zip, target)) {
            ok = false;
            continue;
        }
        const unsigned madeBy = static_cast<unsigned>(info.version >> 8);
        const unsigned mode = static_cast<unsigned>(info.external_fa >> 16) & 07777;
        if (madeBy == 3 && mode != 0) ::chmod(target.c_str(), mode);  // host system 3 is Unix
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) ok = false;
    unzClose(zip);
    return ok;
}

}  // namespace qinglan::platform
