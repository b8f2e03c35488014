#include "app/ui/user_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/files.h"
#include "support/archive/archiver_wrapper.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;

std::string_view WithoutTrailingSeparators(std::string_view text) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    return text;
}

// Creates a file of a fresh name in the folder and removes it again. A name
// that happens to exist is never opened: the user's files stay untouched.
bool ProbeFileCanBeWritten(const fs::path& folder) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        const fs::path probe =
            folder / (".qinglan-probe-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)));
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = ::write(fd, "x", 1) == 1;
        const bool closed = ::close(fd) == 0;
        ::unlink(probe.c_str());
        return written && closed;
    }
    return false;
}

// Every level of the path that is missing, from the top, made for others to
// read but never to write whatever the file-creation mask: a folder the
// program makes must pass the press's check that no other account can change
// it.
void MakeMissingLevels(const fs::path& folder) {
    fs::path level;
    for (const fs::path& part : folder) {
        level /= part;
        if (::mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return;
    }
}

// The absolute path with links followed and without "." and ".." parts or
// a trailing separator; empty when it cannot be found.
fs::path ResolvedPath(const Text& folder) {
    std::error_code error;
    fs::path path = fs::weakly_canonical(platform::GbkPath(folder), error);
    if (error) return {};
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path;
}

}  // namespace

bool IsWithinFolder(const Text& folder, const Text& outer) {
    const fs::path inner = ResolvedPath(folder);
    const fs::path root = ResolvedPath(outer);
    if (inner.empty() || root.empty()) return false;
    return std::mismatch(root.begin(), root.end(), inner.begin(), inner.end()).first == root.end();
}

bool MakeUsableFolder(const Text& folder) {
    const std::string_view text = TextView(folder);
    if (text.empty() || text.front() != '/') return false;
    const fs::path native = platform::GbkPath(folder);
    MakeMissingLevels(native);
    std::error_code error;
    if (!fs::is_directory(native, error)) return false;
    return ProbeFileCanBeWritten(native);
}

bool IsCarriedAsTyped(const Text& folder) { return ArchiverCommandCarries(folder); }

Text WithOneSeparator(const Text& folder) { return Text(WithoutTrailingSeparators(TextView(folder))) + "/"; }

Text PathInFolder(const Text& folder, const Text& name) {
    std::string_view rest = TextView(name);
    if (TextView(folder).empty()) return Text(rest);
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return WithOneSeparator(folder) + Text(rest);
}

}  // namespace qinglan
