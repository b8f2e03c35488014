// Files and folders with GBK paths: the path is converted to UTF-8 at this
// boundary, so no name is lost.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/text.h"

namespace qinglan::platform {

std::filesystem::path GbkPath(const Text& gbkPath);

// True when the name exists, a file or a folder.
bool FileExists(const Text& path);
// Creates or truncates the file with `bytes`; false on failure. A new file is
// the owner's alone (0600); an existing one keeps its mode.
bool WriteFileBytes(const Text& path, std::span<const std::uint8_t> bytes);
// Writes `bytes` to a new file in `folder` (GBK, with or without its trailing
// "/"; empty: the current folder) named `prefix`, six characters that no
// other file there has, and `suffix`. The file is made exclusively, never
// through an existing name or link, and is readable and writable by its owner
// alone. Its path, or the empty text on failure (then nothing is left behind).
Text WriteUniqueFile(const Text& folder, const char* prefix, const char* suffix, std::span<const std::uint8_t> bytes);
// Replaces the file's bytes in one step: the bytes are written beside it
// under a new name, which then takes the file's place, so a reader (another
// copy of the program included) sees either the old file or the whole new
// one. The file is the owner's alone (0600) afterwards. False on failure
// (then the old file is unchanged).
bool ReplaceFileBytes(const Text& path, std::span<const std::uint8_t> bytes);
// The file's bytes, empty on failure.
ByteArray ReadFileBytes(const Text& path);
bool DeleteFileAt(const Text& path);
// Takes every right of the group and of others away from the folder and from
// the files directly in it; the owner's rights stay (the folder's become
// rwx). Links are left alone. False when the folder's mode cannot be set.
bool RestrictToOwner(const Text& folder);

// A directory test and a one-level folder creation in the manner of
// PathIsDirectoryW and CreateDirectoryW, which the working folder's routines
// call (paths as UTF-16 units without terminator).
constexpr unsigned kFileAttributeDirectory = 16;
unsigned PathIsDirectoryW(const std::u16string& path);
bool CreateDirectoryW(const std::u16string& path);

}  // namespace qinglan::platform
