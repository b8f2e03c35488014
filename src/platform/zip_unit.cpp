#include "platform/zip_unit.h"

#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace qinglan::platform {
namespace {

namespace fs = std::filesystem;

constexpr uLong kLongestName = 1024;
constexpr size_t kLongestNamePart = 255;
constexpr unsigned kUnixHost = 3;  // the "made by" system of an entry with Unix rights
constexpr mode_t kWidestRights = 0755;

struct Entry {
    fs::path relative;  // inside the folder
    bool folder = false;
    mode_t mode = 0644;  // for a file
};

// The entry's name as a relative path inside the folder, or empty when it
// would leave the folder or is not a name a file system can hold.
fs::path SafeRelativePath(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    const fs::path path(name);
    if (name.empty() || path.is_absolute() || path.has_root_name()) return {};
    for (const auto& part : path)
        if (part == ".." || part.native().size() > kLongestNamePart) return {};
    const fs::path normal = path.lexically_normal();
    return normal == "." ? fs::path() : normal;
}

mode_t EntryMode(const unz_file_info64& info, const UnpackOptions& options) {
    const bool fromUnix = (info.version >> 8) == kUnixHost;
    const mode_t stored = fromUnix ? static_cast<mode_t>(info.external_fa >> 16) & 0777 : 0;
    const mode_t rights = stored ? stored & kWidestRights : 0644;
    if (options.ownerOnly) return (rights & 0111) ? 0700 : 0600;
    return rights;
}

// The current entry, or nothing when it is refused. Sets `readable` to false
// when the archive's directory cannot be read at all.
std::optional<Entry> ReadEntry(unzFile zip, const UnpackOptions& options, bool& readable) {
    unz_file_info64 info;
    readable = unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    if (!readable || info.size_filename == 0 || info.size_filename > kLongestName) return std::nullopt;
    // Exactly the name's bytes: minizip ends the name with a zero only when the
    // buffer has room beyond it.
    std::string name(info.size_filename, '\0');
    readable = unzGetCurrentFileInfo64(zip, nullptr, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr,
                                       0) == UNZ_OK;
    if (!readable || name.find('\0') != std::string::npos) return std::nullopt;

    if ((info.version >> 8) == kUnixHost) {
        const mode_t type = static_cast<mode_t>(info.external_fa >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG && type != S_IFDIR) return std::nullopt;  // a link, a device, ...
    }
    Entry entry;
    entry.folder = name.back() == '/' || name.back() == '\\';
    entry.relative = SafeRelativePath(name);
    if (entry.relative.empty()) return std::nullopt;
    entry.mode = EntryMode(info, options);
    return entry;
}

// Writes the current entry to a new file beside `target` and moves it over the
// target once the whole entry has been read and its CRC matched.
bool WriteEntry(unzFile zip, const fs::path& target, mode_t mode) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    std::string temporary = (target.parent_path() / ".unpack-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());  // the owner's alone until the end
    if (fd < 0) {
        unzCloseCurrentFile(zip);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (int read; ok && (read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()))) != 0;) {
        ok = read > 0;
        for (int written = 0; ok && written < read;) {
            const ssize_t step = ::write(fd, buffer.data() + written, static_cast<size_t>(read - written));
            if (step < 0 && errno == EINTR) continue;
            ok = step > 0;
            if (ok) written += static_cast<int>(step);
        }
    }
    // Closing the entry checks its CRC (UNZ_CRCERROR when the bytes differ).
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    ok = ok && ::fchmod(fd, mode) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

bool UnpackZip(const Text& archivePath, const Text& folder, const UnpackOptions& options) {
    const fs::path root = GbkPath(folder);
    std::error_code error;
    fs::create_directories(root, error);
    unzFile zip = unzOpen64(GbkPath(archivePath).c_str());
    if (!zip) return false;
    bool ok = true;
    int step = unzGoToFirstFile(zip);
    for (; step == UNZ_OK; step = unzGoToNextFile(zip)) {
        bool readable = true;
        const std::optional<Entry> entry = ReadEntry(zip, options, readable);
        if (!readable) {
            ok = false;
            break;
        }
        if (!entry) {
            ok = false;
            continue;
        }
        const fs::path target = root / entry->relative;
        fs::create_directories(entry->folder ? target : target.parent_path(), error);
        if (!entry->folder && !WriteEntry(zip, target, entry->mode)) ok = false;
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) ok = false;
    unzClose(zip);
    return ok;
}

}  // namespace qinglan::platform
