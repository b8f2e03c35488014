/*
 * Carries GBK and UTF-16 paths into POSIX and std::filesystem calls by converting them to UTF-8
 * first. Writes go through WriteAll. WriteUniqueFile creates a fresh exclusive name, and
 * ReplaceFileBytes builds on it: it writes a hidden sibling, then renames it over the target. The
 * std::filesystem queries pass an error_code, so they report failure as false instead of throwing.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "base/gbk.h"

namespace qinglan::platform {
namespace {

std::filesystem::path Utf16Path(const std::u16string& units) {
    return std::filesystem::path(FromUtf16(units, Charset::Utf8));
}

// A write may take fewer bytes than asked, so the loop resumes at the offset; EINTR retries, while
// an error or a zero-byte write fails.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    for (size_t written = 0; written < bytes.size();) {
        const ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return false;
        written += static_cast<size_t>(step);
    }
    return true;
}

}  // namespace

std::filesystem::path GbkPath(const Text& gbkPath) { return std::filesystem::path(GbkToUtf8(gbkPath)); }

bool FileExists(const Text& path) {
    std::error_code error;
    return !TextView(path).empty() && std::filesystem::exists(GbkPath(path), error);
}

bool WriteFileBytes(const Text& path, std::span<const std::uint8_t> bytes) {
    // The 0600 mode applies only when the file is created; O_TRUNC empties an existing one.
    const int fd = ::open(GbkPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, bytes);
    // A delayed write error can surface at close, so both results must succeed.
    return ::close(fd) == 0 && ok;
}

Text WriteUniqueFile(const Text& folder, const char* prefix, const char* suffix, std::span<const std::uint8_t> bytes) {
    std::string name = GbkToUtf8(folder);
    if (!name.empty() && name.back() != '/') name += '/';
    // Folder "data", prefix "a" and suffix ".png" give "data/aXXXXXX.png"; suffixLength 4 tells
    // mkostemps where the six X's end.
    name.append(prefix).append("XXXXXX").append(suffix);
    const int suffixLength = static_cast<int>(std::string_view(suffix).size());
    // O_EXCL and 0600: a name that exists, a link included, is never taken.
    const int fd = ::mkostemps(name.data(), suffixLength, O_CLOEXEC);
    if (fd < 0) return {};
    const bool ok = WriteAll(fd, bytes);
    if (::close(fd) == 0 && ok) return Utf8ToGbk(name);
    ::unlink(name.c_str());
    return {};
}

bool ReplaceFileBytes(const Text& path, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path target = GbkPath(path);
    if (!target.has_filename()) return false;
    const Text folder = Utf8ToGbk(target.parent_path().string());
    // "cfg.ini" gets the sibling ".cfg.ini.XXXXXX" in its own folder, so the rename stays on one
    // file system.
    const std::string prefix = "." + target.filename().string() + ".";
    const Text written = WriteUniqueFile(folder, prefix.c_str(), "", bytes);
    if (written.empty()) return false;
    if (::rename(GbkPath(written).c_str(), target.c_str()) == 0) return true;
    ::unlink(GbkPath(written).c_str());
    return false;
}

ByteArray ReadFileBytes(const Text& path) {
    std::ifstream in(GbkPath(path), std::ios::binary);
    if (!in) return {};
    return ByteArray(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool DeleteFileAt(const Text& path) {
    std::error_code error;
    return std::filesystem::remove(GbkPath(path), error);
}

bool RestrictToOwner(const Text& folder) {
    const auto root = GbkPath(folder);
    if (TextView(folder).empty() || ::chmod(root.c_str(), S_IRWXU) != 0) return false;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        struct stat status {};
        // lstat sees a link itself rather than its target, so links and anything that is not a
        // regular file are skipped.
        if (::lstat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        // Only the owner bits stay, so 0644 becomes 0600.
        if (status.st_mode & (S_IRWXG | S_IRWXO)) ::chmod(entry.path().c_str(), status.st_mode & S_IRWXU);
    }
    return true;
}

unsigned PathIsDirectoryW(const std::u16string& path) {
    std::error_code error;
    return std::filesystem::is_directory(Utf16Path(path), error) ? kFileAttributeDirectory : 0;
}

bool CreateDirectoryW(const std::u16string& path) {
    std::error_code error;
    // False also when the folder already exists or its parent is missing; no parents are created.
    return std::filesystem::create_directory(Utf16Path(path), error);
}

}  // namespace qinglan::platform
