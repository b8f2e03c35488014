/*
 * Answers the two size queries from POSIX stat and statvfs, putting their results into the split
 * 32-bit size, errno and whichever outputs the caller passed. A set test hook takes over the
 * free-space query entirely.
 */
#include "platform/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <filesystem>

namespace qinglan::platform {

std::uint32_t GetCompressedFileSizeA(const char* path, std::uint32_t* high) {
    if (high) *high = 0;
    struct stat info {};
    if (!path || !*path) {
        errno = ENOENT;
        return kInvalidFileSize;
    }
    if (::stat(path, &info) != 0) return kInvalidFileSize;  // errno set by stat
    std::uint64_t size = 0;
    if (!S_ISDIR(info.st_mode)) {
        size = static_cast<std::uint64_t>(info.st_size);
        // st_blocks counts 512-byte units here; a sparse file 1 GiB long with 4 KiB written has
        // allocated 4096, so 4096 is reported.
        const std::uint64_t allocated = static_cast<std::uint64_t>(info.st_blocks) * 512u;
        if (allocated < size) size = allocated;
    }
    // A size of 5 GiB (0x140000000) gives high 1 and a low part of 0x40000000.
    if (high) *high = static_cast<std::uint32_t>(size >> 32);
    errno = 0;
    return static_cast<std::uint32_t>(size & 0xFFFFFFFFu);
}

DiskFreeSpaceQuery& DiskFreeSpaceTestHook() {
    static DiskFreeSpaceQuery hook;
    return hook;
}

bool GetDiskFreeSpaceExA(const char* directory, std::uint64_t* freeBytesAvailableToCaller, std::uint64_t* totalBytes,
                         std::uint64_t* totalFreeBytes) {
    if (DiskFreeSpaceTestHook())
        return DiskFreeSpaceTestHook()(directory, freeBytesAvailableToCaller, totalBytes, totalFreeBytes);
    std::filesystem::path folder = (directory && *directory) ? directory : ".";
    struct statvfs info {};
    // Walk up to the nearest folder that exists; only "not there" moves up, any
    // other refusal (no permission, I/O error) is the answer.
    while (::statvfs(folder.c_str(), &info) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) return false;
        std::filesystem::path parent = folder.parent_path();
        // A relative name such as "a" has an empty parent, so the walk moves to "."; when "."
        // itself is missing, its parent is also ".", and the equality test ends the loop instead
        // of spinning.
        if (parent.empty()) parent = ".";
        if (parent == folder) return false;
        folder = std::move(parent);
    }
    // The block counts are in f_frsize units; f_bsize stands in when f_frsize is zero.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    if (freeBytesAvailableToCaller) *freeBytesAvailableToCaller = static_cast<std::uint64_t>(info.f_bavail) * unit;
    if (totalBytes) *totalBytes = static_cast<std::uint64_t>(info.f_blocks) * unit;
    if (totalFreeBytes) *totalFreeBytes = static_cast<std::uint64_t>(info.f_bfree) * unit;
    return true;
}

}  // namespace qinglan::platform
