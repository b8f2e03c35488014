#include "platform/safe_paths.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/gbk.h"

namespace qinglan::platform {
namespace {

// The links followed on one walk, as the system's own limit for a path.
constexpr int kMostLinks = 40;

struct Account {
    uid_t uid = 0;
    gid_t primaryGroup = 0;
    std::string name;  // empty when the account database does not know it
};

std::vector<char> EntryBuffer(int which) {
    const long size = ::sysconf(which);
    return std::vector<char>(size > 0 ? static_cast<size_t>(size) : 16384);
}

Account TheUser() {
    Account user{.uid = ::geteuid(), .primaryGroup = ::getegid()};
    std::vector<char> buffer = EntryBuffer(_SC_GETPW_R_SIZE_MAX);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(user.uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        user.primaryGroup = found->pw_gid;
        user.name = found->pw_name;
    }
    return user;
}

// The user's private group, as Debian and others make one for every account:
// its members can only be the user.
bool IsPrivateGroupOf(gid_t group, const Account& user) {
    if (user.name.empty() || group != user.primaryGroup) return false;
    std::vector<char> buffer = EntryBuffer(_SC_GETGR_R_SIZE_MAX);
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return false;
    if (user.name != found->gr_name) return false;
    for (char** member = found->gr_mem; *member; ++member)
        if (user.name != *member) return false;
    return true;
}

bool HasAccessControlList(const std::string& path) {
    return ::lgetxattr(path.c_str(), "system.posix_acl_access", nullptr, 0) >= 0;
}

bool OthersMayWrite(const struct stat& status, const std::string& path, const Account& user) {
    if (status.st_mode & S_IWOTH) return true;
    if (!(status.st_mode & S_IWGRP)) return false;
    return !IsPrivateGroupOf(status.st_gid, user) || HasAccessControlList(path);
}

bool IsTrustedOwner(uid_t owner, const Account& user) { return owner == user.uid || owner == 0; }

std::string Joined(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string ParentOf(const std::string& folder) {
    const size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string LinkTarget(const std::string& link) {
    std::string target(4096, '\0');
    const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size()) return {};
    target.resize(static_cast<size_t>(length));
    return target;
}

// The steps of a path, to be taken from the back: the first step last.
void PushSteps(std::vector<std::string>& steps, const std::string& path) {
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    steps.insert(steps.end(), parts.rbegin(), parts.rend());
}

bool HoldsParentStep(const std::vector<std::string>& steps) {
    for (const std::string& step : steps)
        if (step == "..") return true;
    return false;
}

// A folder reached on the way: refused, or passed and open to others' writing
// (a sticky one) or not.
enum class Passage { Refused, Closed, OpenSticky };

Passage FolderPassage(const std::string& path, const Account& user) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return Passage::Refused;
    if (!IsTrustedOwner(status.st_uid, user)) return Passage::Refused;
    if (!OthersMayWrite(status, path, user)) return Passage::Closed;
    return (status.st_mode & S_ISVTX) ? Passage::OpenSticky : Passage::Refused;
}

}  // namespace

bool IsSafeFolder(const Text& folder) {
    const std::string path = GbkToUtf8(folder);
    if (path.empty() || path.front() != '/') return false;
    const Account user = TheUser();
    std::vector<std::string> steps;
    PushSteps(steps, path);
    std::string reached = "/";
    Passage passage = FolderPassage(reached, user);
    int links = 0;
    while (passage != Passage::Refused && !steps.empty()) {
        const std::string step = steps.back();
        steps.pop_back();
        if (step == ".") continue;
        if (step == "..") {
            // The folder reached is real (its links were followed), so its
            // parent is the one it was reached through.
            reached = ParentOf(reached);
            passage = FolderPassage(reached, user);
            continue;
        }
        const std::string next = Joined(reached, step);
        struct stat status {};
        if (::lstat(next.c_str(), &status) != 0) return errno == ENOENT && !HoldsParentStep(steps);
        // In a sticky folder only the owner of an entry can remove or rename it.
        if (passage == Passage::OpenSticky && !IsTrustedOwner(status.st_uid, user)) return false;
        if (S_ISLNK(status.st_mode)) {
            const std::string target = LinkTarget(next);
            if (target.empty() || ++links > kMostLinks) return false;
            if (target.front() == '/') {
                reached = "/";
                passage = FolderPassage(reached, user);
            }
            PushSteps(steps, target);
            continue;
        }
        reached = next;
        passage = FolderPassage(reached, user);
    }
    return passage == Passage::Closed;
}

bool IsAbsentOrSafeFile(const Text& path) {
    const std::string native = GbkToUtf8(path);
    struct stat status {};
    if (::lstat(native.c_str(), &status) != 0) return errno == ENOENT;
    const Account user = TheUser();
    return S_ISREG(status.st_mode) && status.st_uid == user.uid && !OthersMayWrite(status, native, user);
}

}  // namespace qinglan::platform
