// The two file-system size queries the program relies on, in the manner of
// GetCompressedFileSizeA and GetDiskFreeSpaceExA, whose results and failure
// values the size texts read. Paths are native (UTF-8) paths; callers convert
// their GBK texts at the boundary.
#pragma once

#include <cstdint>
#include <functional>

namespace qinglan::platform {

// What GetCompressedFileSizeA returns when it fails (with the high part 0).
constexpr std::uint32_t kInvalidFileSize = 0xFFFFFFFFu;

// The space a file takes: its length, or its allocated size where that is
// smaller (a sparse file). The low 32 bits are the result, the high 32 bits go
// to `high` when it is not null. A directory takes 0 bytes.
// On failure the result is kInvalidFileSize, `high` is set to 0 and errno
// holds the reason; on success errno is 0, so that a size whose low part is
// all ones can be told apart from a failure.
std::uint32_t GetCompressedFileSizeA(const char* path, std::uint32_t* high);

// The space of the file system that holds `directory`: bytes available to the
// calling user, total bytes and free bytes (each output may be null). The folder
// need not exist: its nearest existing parent answers for it, as the drive of a
// folder does. A null or empty path asks about the current folder.
// Returns false, writing nothing, when the file system cannot be queried.
bool GetDiskFreeSpaceExA(const char* directory, std::uint64_t* freeBytesAvailableToCaller, std::uint64_t* totalBytes,
                         std::uint64_t* totalFreeBytes);

// Answers GetDiskFreeSpaceExA in place of the file system when set, with the
// same arguments and result: the in-process tests stand in for a nearly full
// disk through it. The program itself never sets it.
using DiskFreeSpaceQuery = std::function<bool(const char* directory, std::uint64_t* freeBytesAvailableToCaller,
                                              std::uint64_t* totalBytes, std::uint64_t* totalFreeBytes)>;
DiskFreeSpaceQuery& DiskFreeSpaceTestHook();

}  // namespace qinglan::platform
