#include "app/common/working_folder.h"

#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/common/earlier_settings.h"
#include "base/gbk.h"
#include "platform/files.h"
#include "platform/shared_use_lock.h"
#include "platform/special_folders.h"
#include "platform/zip_unit.h"
#include "support/text/code_pages.h"

extern "C" const unsigned char carried_engine_archive_begin[];
extern "C" const unsigned char carried_engine_archive_end[];

namespace qinglan {
namespace {

namespace fs = std::filesystem;

// Every copy of the program holds this file shared while it runs; its
// presence also marks the folder as one the program made.
constexpr char kUseLockName[] = "in-use.lock";

// What the program puts into the folder: the engine archive and its files,
// the settings file, the music, and the names of files being written (the
// engine's run configurations, and the files that take their place whole
// once written: the zip unit's, the archive's, the music's, the settings').
constexpr const char* kOwnNames[] = {
    "Aria2.zip", "aria2c",   "libaria2.so.0",      "aria2.conf", "aria2.session",
    "dht.dat",   "dht6.dat", "downloadconfig.ini", "Bgm.mp3",
};
constexpr const char* kOwnPatterns[] = {
    "aria2.run-??????.conf",    ".unpack-??????",          ".Aria2.zip.??????",
    ".Bgm.mp3.download-??????", "downloadconfig.ini.tmp*",
};

// Starts that met a copy removing the folder, before giving up.
constexpr int kPreparationAttempts = 10;

// Held by the preparation (on the engine's start's own thread) and by the
// removal, which runs only after start-up has waited for that thread. It is never destroyed: the
// program may end while the preparation still runs, and the system lets the
// lock go with the process.
platform::SharedUseLock& UseLock() {
    static auto* const lock = new platform::SharedUseLock;
    return *lock;
}

std::u16string Units(const ByteArray& utf16) {
    std::u16string units(utf16.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(utf16[2 * i] | (utf16[2 * i + 1] << 8));
    return units;
}

bool IsOwnName(const std::string& name) {
    for (const char* own : kOwnNames)
        if (name == own) return true;
    for (const char* pattern : kOwnPatterns)
        if (::fnmatch(pattern, name.c_str(), 0) == 0) return true;
    return false;
}

// A folder that holds the use lock, or nothing but names the program gives
// its files (a start that ended before it made the lock), is the program's.
// Another copy starting at the same moment may make the lock between the two
// looks: the lock met in the listing counts as the program's too.
bool HoldsOnlyOwnNamesOrTheLock(const fs::path& folder) {
    std::error_code error;
    if (fs::is_regular_file(fs::symlink_status(folder / kUseLockName, error))) return true;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name != kUseLockName && !IsOwnName(name)) return false;
    }
    return !error;
}

// A real folder of the user's (no link) that an earlier start made.
bool IsProgramsFolder(const fs::path& folder) {
    struct stat status {};
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() &&
           HoldsOnlyOwnNamesOrTheLock(folder);
}

// The folder exists now and is the program's: made here, or one an earlier
// start made.
bool MakeOrTakeFolder(const Text& folder) {
    const fs::path native = platform::GbkPath(folder);
    CreateDirectoryTree(Utf8ToGbk(native.parent_path().string()));
    if (::mkdir(native.c_str(), 0700) == 0) return true;
    return errno == EEXIST && IsProgramsFolder(native);
}

bool HoldFolderInUse(const Text& folder) {
    for (int attempt = 0; attempt < kPreparationAttempts; ++attempt) {
        if (!MakeOrTakeFolder(folder)) {
            std::fprintf(stderr, "qinglan: %s is not the program's working folder; it is left as it is\n",
                         GbkToUtf8(folder).c_str());
            return false;
        }
        if (UseLock().HoldShared(WorkingFolderFile(kUseLockName))) return true;
    }
    return false;
}

}  // namespace

Text WorkingFolder() {
    const Text data = platform::AppDataFolder();
    return data.empty() ? Text() : data + kWorkingFolderName;
}

Text WorkingFolderFile(const char* name) {
    const Text folder = WorkingFolder();
    return folder.empty() ? Text() : folder + "/" + name;
}

Text MusicFilePath() { return WorkingFolderFile("Bgm.mp3"); }

Text SettingsFilePath() { return WorkingFolderFile("downloadconfig.ini"); }

std::span<const std::uint8_t> CarriedEngineArchive() {
    return {carried_engine_archive_begin, carried_engine_archive_end};
}

bool DirectoryExists(const Text& path) {
    return platform::PathIsDirectoryW(Units(GbkTextToUtf16(path, true))) == platform::kFileAttributeDirectory;
}

bool CreateDirectoryTree(const Text& path) {
    const ByteArray utf16 = GbkTextToUtf16(path);
    if (utf16.size() < 8) return false;  // fewer than 3 characters
    const std::u16string units = Units(TrimUtf16AtNull(utf16));
    // Every level up to a separator, except the root's, then the whole path.
    for (size_t i = 1; i < units.size(); ++i)
        if (units[i] == u'/') platform::CreateDirectoryW(units.substr(0, i));
    platform::CreateDirectoryW(units);
    return DirectoryExists(path);
}

bool PrepareWorkingFolder() {
    const Text folder = WorkingFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "qinglan: no application-data folder: neither XDG_DATA_HOME nor HOME names one\n");
        return false;
    }
    if (!HoldFolderInUse(folder)) return false;
    // The folder holds the engine's settings and the program's; no other
    // account on the machine has any business in it.
    platform::RestrictToOwner(folder);
    CarryOverEarlierSettings();
    // Another copy of the program may prepare the same folder at the same
    // time: the archive appears whole or not at all, and each unpacked file
    // takes its place whole (the zip unit writes it beside and renames it), so
    // neither copy can start an engine that the other is still writing.
    const Text archive = WorkingFolderFile("Aria2.zip");
    if (!platform::FileExists(archive)) platform::ReplaceFileBytes(archive, CarriedEngineArchive());
    platform::UnpackZip(archive, folder, {.ownerOnly = true});
    return true;
}

void RemoveWorkingFolder() {
    const Text folder = WorkingFolder();
    const Text lockFile = WorkingFolderFile(kUseLockName);
    if (folder.empty()) return;
    const fs::path native = platform::GbkPath(folder);
    // A folder this run did not prepare is looked at first: it may not be
    // the program's at all.
    if (!UseLock().Holds(lockFile) && !(IsProgramsFolder(native) && UseLock().HoldShared(lockFile))) return;
    if (!UseLock().TryHoldAlone()) return;  // another copy still runs from it
    bool othersLeft = false;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(native, error)) {
        const std::string name = entry.path().filename().string();
        if (name == kUseLockName) continue;
        if (!IsOwnName(name) || ::unlink(entry.path().c_str()) != 0) othersLeft = true;
    }
    // What is not the program's stays, and so does the folder, still marked
    // as the program's.
    if (!othersLeft) {
        ::unlink(platform::GbkPath(lockFile).c_str());
        ::rmdir(native.c_str());
    }
    UseLock().Release();
}

}  // namespace qinglan
