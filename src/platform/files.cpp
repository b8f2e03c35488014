#include "platform/files.h"

#include <fstream>
#include <system_error>

#include "base/gbk.h"

namespace qinglan::platform {
namespace {

std::filesystem::path Utf16Path(const std::u16string& units) {
    return std::filesystem::path(FromUtf16(units, Charset::Utf8));
}

}  // namespace

std::filesystem::path GbkPath(const Text& gbkPath) { return std::filesystem::path(GbkToUtf8(gbkPath)); }

bool FileExists(const Text& path) {
    std::error_code error;
    return !TextView(path).empty() && std::filesystem::exists(GbkPath(path), error);
}

bool WriteFileBytes(const Text& path, const ByteArray& bytes) {
    std::ofstream out(GbkPath(path), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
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

bool DeleteFolder(const Text& path) {
    std::error_code error;
    const auto folder = GbkPath(path);
    if (TextView(path).empty() || !std::filesystem::is_directory(folder, error)) return false;
    return std::filesystem::remove_all(folder, error) != static_cast<std::uintmax_t>(-1) && !error;
}

unsigned PathIsDirectoryW(const std::u16string& path) {
    std::error_code error;
    return std::filesystem::is_directory(Utf16Path(path), error) ? kFileAttributeDirectory : 0;
}

bool CreateDirectoryW(const std::u16string& path) {
    std::error_code error;
    return std::filesystem::create_directory(Utf16Path(path), error);
}

}  // namespace qinglan::platform
