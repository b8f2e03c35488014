/*
 * Places archive entries under one root descriptor using *at calls only. Each folder step is
 * opened with O_NOFOLLOW, so a link anywhere on the path makes that step fail. SplitEntryName
 * checks names, LinkTargetStaysInside checks link targets, and MakeName settles taken names
 * according to the Overwrite mode. A per-thread FolderCursor keeps the last folder chain open for
 * reuse. Folder modes and times are gathered under a mutex and applied deepest first at the end.
 */
#include "output/output_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace archiver {
namespace {

// O_DIRECTORY makes a step that names a plain file fail as well.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// One step down: never through a link (O_NOFOLLOW makes a link step fail).
// `probablyNew`: the folder was made just now by the caller, so its steps
// are made before they are looked for.
int OpenStep(int folder, const std::string& name, bool create, bool probablyNew, bool& made) {
    made = false;
    // Inside a folder this cursor has just made, the open is skipped and mkdirat is tried first.
    // EEXIST from another thread making the same step is tolerated by opening afterwards.
    int fd = probablyNew && create ? -1 : ::openat(folder, name.c_str(), kFolderFlags);
    // Without create, or on any error but ENOENT (for example ELOOP for a link or ENOTDIR), the
    // open's -1 is returned.
    if (fd < 0 && create && (probablyNew || errno == ENOENT)) {
        if (::mkdirat(folder, name.c_str(), 0755) == 0)
            made = true;
        else if (errno != EEXIST)
            return -1;
        fd = ::openat(folder, name.c_str(), kFolderFlags);
    }
    return fd;
}

int OpenStep(int folder, const std::string& name, bool create) {
    bool made = false;
    return OpenStep(folder, name, create, false, made);
}

constexpr int kMaxNumberedNames = 100000;

// 7-Zip's numbered names: "name.ext" becomes "name_1.ext"; a name without a
// dot after its first character gets the number at its end.
std::string NumberedName(const std::string& name, int number) {
    const size_t dot = name.rfind('.');
    const std::string suffix = "_" + std::to_string(number);
    // Examples: "a.tar.gz" becomes "a.tar_1.gz", ".profile" becomes ".profile_1", and "README"
    // becomes "README_1".
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Moves what stands at `name` to the first free numbered name.
bool MoveAside(int parent, const std::string& name) {
    for (int number = 1; number <= kMaxNumberedNames; ++number) {
        const std::string aside = NumberedName(name, number);
        // RENAME_NOREPLACE fails with EEXIST rather than overwriting a numbered name that is
        // already taken, so the loop moves on to the next number.
        if (::renameat2(parent, name.c_str(), parent, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return false;
        // A file system without the no-replace rename: look first.
        struct stat status;
        if (::fstatat(parent, aside.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) continue;
        // The fallback renames only when the numbered name was not found.
        return errno == ENOENT && ::renameat(parent, name.c_str(), parent, aside.c_str()) == 0;
    }
    errno = EEXIST;
    return false;
}

// Makes `name` in `parent` with `make`, a creation that fails with EEXIST
// when the name is taken, and deals with a taken name as `mode` says.
// `make` gives -1 with errno set on failure.
template <typename Make>
int MakeName(int parent, std::string& name, Overwrite mode, Make make) {
    int result = make(name);
    // Only a taken name is handled by mode; any other failure, and any success, is returned as it
    // is.
    if (result != -1 || errno != EEXIST) return result;
    switch (mode) {
        case Overwrite::SkipExisting:
            // kSkipped is -2, which keeps it apart from the -1 of a failure.
            return OutputFolder::kSkipped;
        case Overwrite::RenameNew:
            for (int number = 1; number <= kMaxNumberedNames; ++number) {
                std::string numbered = NumberedName(name, number);
                result = make(numbered);
                if (result != -1) {
                    // The caller's name is changed to the numbered one that worked.
                    name = std::move(numbered);
                    return result;
                }
                if (errno != EEXIST) return -1;
            }
            return -1;
        case Overwrite::RenameExisting:
            return MoveAside(parent, name) ? make(name) : -1;
        case Overwrite::All:
            // unlinkat without AT_REMOVEDIR fails on a folder, so an existing folder is never
            // replaced here.
            return ::unlinkat(parent, name.c_str(), 0) == 0 ? make(name) : -1;
    }
    return -1;
}

// The folder reached by the first `count` steps, as a new descriptor.
int OpenSteps(int root, const std::vector<std::string>& parts, size_t count, bool create) {
    // A duplicate of the root lets the loop close every descriptor it leaves behind, the first one
    // included, without closing root; a count of 0 returns just that duplicate.
    int fd = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    for (size_t i = 0; i < count && fd >= 0; ++i) {
        const int next = OpenStep(fd, parts[i], create);
        // errno is saved so that close cannot hide the error from openat.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    return fd;
}

bool IsDriveName(std::string_view step) {
    return step.size() == 2 && step[1] == ':' &&
           ((step[0] >= 'A' && step[0] <= 'Z') || (step[0] >= 'a' && step[0] <= 'z'));
}

std::vector<std::string_view> SplitAt(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> steps;
    size_t start = 0;
    // The `<=` adds a final piece after a trailing separator: "a//b/" gives "a", "", "b" and "".
    // Callers skip the empty pieces.
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        steps.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return steps;
}

}  // namespace

std::string EntryPath::Text() const {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "/") + part;
    return text;
}

bool SplitEntryName(std::string_view name, bool backslashSeparates, EntryPath& path) {
    path.parts.clear();
    const std::string_view separators = backslashSeparates ? "/\\" : "/";
    // An empty name, or one that starts with a separator (an absolute name), is refused.
    if (name.empty() || separators.find(name[0]) != std::string_view::npos) return false;
    // The system reads a name up to a zero byte: "..\0x" would be "..".
    if (name.find('\0') != std::string_view::npos) return false;
    const auto steps = SplitAt(name, separators);
    for (size_t i = 0; i < steps.size(); ++i) {
        const std::string_view step = steps[i];
        // Empty and "." steps are dropped, so "./" gives no parts at all.
        if (step.empty() || step == ".") continue;
        if (step == "..") return false;
        // Only the first step is checked for a drive name such as "C:".
        if (i == 0 && backslashSeparates && IsDriveName(step)) return false;
        path.parts.emplace_back(step);
    }
    return true;
}

bool HasDuplicatePaths(std::vector<std::string>& paths) {
    // Sorting puts equal paths next to each other, so a single pass of adjacent_find finds any
    // duplicate.
    std::sort(paths.begin(), paths.end());
    return std::adjacent_find(paths.begin(), paths.end()) != paths.end();
}

bool LinkTargetStaysInside(const EntryPath& link, std::string_view target) {
    if (target.empty() || target[0] == '/' || target.find('\0') != std::string_view::npos) return false;
    // For a link at "a/b/l" the depth is 2: "../../x" passes, "../../../x" is refused, and
    // "x/../y" is refused because its ".." comes after a plain step.
    const size_t depth = link.parts.empty() ? 0 : link.parts.size() - 1;  // steps of the link's folder
    size_t up = 0;
    bool wentDown = false;
    for (const std::string_view step : SplitAt(target, "/")) {
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            if (wentDown) return false;
            if (++up > depth) return false;
        } else {
            wentDown = true;
        }
    }
    return true;
}

void ApplyStoredTimes(int fd, const StoredTimes& times) {
    // Only the KeptMode bits are set; the results of fchmod and futimens are ignored.
    if (times.modeSet) ::fchmod(fd, KeptMode(times.mode));
    if (times.mtimeSet) {
        // UTIME_OMIT leaves the access time as it is.
        const timespec both[2] = {{0, UTIME_OMIT}, times.mtime};
        ::futimens(fd, both);
    }
}

int FolderCursor::Open(const EntryPath& path, size_t count, bool create) {
    // A count of 0 means the root, which the cursor does not own.
    if (count == 0) return folder_.Root();
    size_t same = 0;
    while (same < parts_.size() && same < count && parts_[same] == path.parts[same]) ++same;
    CloseFrom(same);
    while (parts_.size() < count) {
        const size_t depth = parts_.size();
        const int above = depth == 0 ? folder_.Root() : fds_[depth - 1];
        bool made = false;
        // probablyNew is set when this cursor made the folder above, because the step is then
        // almost certainly missing.
        const int fd = OpenStep(above, path.parts[depth], create, depth > 0 && made_[depth - 1], made);
        if (fd < 0) return -1;
        parts_.push_back(path.parts[depth]);
        fds_.push_back(fd);
        made_.push_back(made);
    }
    return fds_[count - 1];
}

void FolderCursor::CloseFrom(size_t depth) {
    // errno is saved so that closing cannot hide the error that Open returns.
    const int saved = errno;
    for (size_t i = depth; i < fds_.size(); ++i) ::close(fds_[i]);
    errno = saved;
    parts_.resize(std::min(depth, parts_.size()));
    fds_.resize(parts_.size());
    made_.resize(parts_.size());
}

OutputFolder::~OutputFolder() {
    if (root_ >= 0) ::close(root_);
    ::pthread_mutex_destroy(&mutex_);
}

bool OutputFolder::Open(const std::string& path, std::string& problem) {
    const std::string folder = path.empty() ? std::string(".") : path;
    // The chosen folder itself is the caller's: its own steps may be links.
    for (size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
        ::mkdir(folder.substr(0, slash).c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
    // The root is opened without O_NOFOLLOW; the mkdir results above are ignored, and this open
    // alone reports failure.
    root_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_ < 0) {
        problem = std::string("Can not open output folder : ") + std::strerror(errno);
        return false;
    }
    return true;
}

bool OutputFolder::MakeDirectory(const EntryPath& path) const {
    if (path.parts.empty()) return true;
    // Uses a chain of its own descriptors, closed at once, rather than a cursor.
    const int fd = OpenSteps(root_, path.parts, path.parts.size(), true);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

int OutputFolder::CreateFile(FolderCursor& cursor, EntryPath& path, Overwrite mode) const {
    if (path.parts.empty()) {
        // An empty path is the root itself, which cannot be a file.
        errno = EISDIR;
        return -1;
    }
    const int parent = cursor.Parent(path, true);
    if (parent < 0) return -1;
    std::string& name = path.parts.back();
    constexpr int kFlags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (mode == Overwrite::All) {
        // O_TRUNC reuses an existing file; 0600 applies only when it is created, and SetFileTimes
        // sets the stored mode later.
        const int fd = ::openat(parent, name.c_str(), kFlags | O_TRUNC, 0600);
        // A link (never followed), a read-only file or a running program: the
        // entry replaces it.
        if (fd >= 0 || (errno != ELOOP && errno != EACCES && errno != ETXTBSY && errno != EPERM)) return fd;
        // The name is removed and then made fresh below; with O_EXCL it fails if another entry
        // takes the name in between.
        if (::unlinkat(parent, name.c_str(), 0) != 0) return -1;
    }
    return MakeName(parent, name, mode, [&](const std::string& candidate) {
        return ::openat(parent, candidate.c_str(), kFlags | O_EXCL, 0600);
    });
}

int OutputFolder::OpenFile(FolderCursor& cursor, const EntryPath& path) const {
    const int parent = cursor.Parent(path, false);
    if (parent < 0) return -1;
    // Without O_CREAT, the file must already exist.
    return ::openat(parent, path.parts.back().c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

bool OutputFolder::MakeSymlink(FolderCursor& cursor, EntryPath& path, const std::string& target, bool& refused,
                               Overwrite mode) const {
    refused = path.parts.empty() || !LinkTargetStaysInside(path, target);
    if (refused) return false;
    const int parent = cursor.Parent(path, true);
    if (parent < 0) return false;
    // A skipped link returns kSkipped, which is not -1 and so counts as made.
    return MakeName(parent, path.parts.back(), mode, [&](const std::string& candidate) {
               return ::symlinkat(target.c_str(), parent, candidate.c_str());
           }) != -1;
}

bool OutputFolder::MakeHardLink(FolderCursor& cursor, EntryPath& path, const EntryPath& target, Overwrite mode) const {
    if (path.parts.empty() || target.parts.empty()) {
        errno = EINVAL;
        return false;
    }
    // The target's folder is opened without create, so it must already exist.
    const int from = OpenSteps(root_, target.parts, target.parts.size() - 1, false);
    if (from < 0) return false;
    const int parent = cursor.Parent(path, true);
    const bool made =
        parent >= 0 && MakeName(parent, path.parts.back(), mode, [&](const std::string& candidate) {
                           // With flags 0, linkat links a symbolic link itself rather than what it
                           // points to.
                           return ::linkat(from, target.parts.back().c_str(), parent, candidate.c_str(), 0);
                       }) != -1;
    const int saved = errno;
    ::close(from);
    errno = saved;
    return made;
}

void OutputFolder::SetFileTimes(FolderCursor& cursor, const EntryPath& path, const StoredTimes& times) const {
    if (!times.modeSet && !times.mtimeSet) return;
    const int parent = cursor.Parent(path, false);
    if (parent < 0) return;
    // O_RDONLY still works on a file without write permission, and O_NOFOLLOW leaves a link
    // unchanged.
    const int fd = ::openat(parent, path.parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    ApplyStoredTimes(fd, times);
    ::close(fd);
}

void OutputFolder::RememberDirectory(const EntryPath& path, const StoredTimes& times) {
    // An entry with nothing to apply is not kept.
    if (path.parts.empty() || (!times.modeSet && !times.mtimeSet)) return;
    ::pthread_mutex_lock(&mutex_);
    directories_.push_back({path, times});
    ::pthread_mutex_unlock(&mutex_);
}

void OutputFolder::FinishDirectories() {
    // The deepest first: setting a folder's time must come after everything
    // inside it is written, and a folder without write permission must not
    // close its parent's children off before they are done.
    std::stable_sort(directories_.begin(), directories_.end(),
                     [](const Directory& a, const Directory& b) { return a.path.parts.size() > b.path.parts.size(); });
    // No lock is taken here, so this runs only after every RememberDirectory call has ended.
    for (const Directory& directory : directories_) {
        const int fd = OpenSteps(root_, directory.path.parts, directory.path.parts.size(), false);
        if (fd < 0) continue;
        StoredTimes times = directory.times;
        // Example: a stored 0500 becomes 0700, so the owner can still enter the folder and write
        // in it.
        times.mode |= 0700;  // the owner keeps the folder usable
        ApplyStoredTimes(fd, times);
        ::close(fd);
    }
    directories_.clear();
}

}  // namespace archiver
