#include "app/common/working_folder.h"

#include <future>
#include <mutex>
#include <thread>

#include "platform/files.h"
#include "platform/special_folders.h"
#include "platform/zip_unit.h"
#include "support/text/code_pages.h"

extern "C" const unsigned char carried_engine_archive_begin[];
extern "C" const unsigned char carried_engine_archive_end[];

namespace qinglan {
namespace {

std::mutex aheadMutex;
std::future<void> ahead;  // the preparation started ahead, until start-up takes it

std::u16string Units(const ByteArray& utf16) {
    std::u16string units(utf16.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(utf16[2 * i] | (utf16[2 * i + 1] << 8));
    return units;
}

}  // namespace

Text WorkingFolder() { return platform::AppDataFolder() + "datatemp"; }

Text WorkingFolderFile(const char* name) { return platform::AppDataFolder() + "datatemp/" + name; }

Text MusicFilePath() { return WorkingFolderFile("Bgm.mp3"); }

Text SettingsFilePath() { return WorkingFolderFile("downloadconfig.ini"); }

ByteArray CarriedEngineArchive() { return ByteArray(carried_engine_archive_begin, carried_engine_archive_end); }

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

void PrepareWorkingFolder() {
    const Text folder = WorkingFolder();
    if (!DirectoryExists(folder)) CreateDirectoryTree(folder);
    // The folder holds the engine's settings and the program's; no other
    // account on the machine has any business in it (a folder of an earlier
    // version is closed as well).
    platform::RestrictToOwner(folder);
    // Another copy of the program may prepare the same folder at the same
    // time: the archive appears whole or not at all, and each unpacked file
    // takes its place whole (the zip unit writes it beside and renames it), so
    // neither copy can start an engine that the other is still writing.
    const Text archive = WorkingFolderFile("Aria2.zip");
    if (!platform::FileExists(archive)) platform::ReplaceFileBytes(archive, CarriedEngineArchive());
    platform::UnpackZip(archive, folder, {.ownerOnly = true});
}

void PrepareWorkingFolderAhead() {
    std::lock_guard lock(aheadMutex);
    if (ahead.valid()) return;
    std::packaged_task<void()> task(PrepareWorkingFolder);
    ahead = task.get_future();
    std::thread(std::move(task)).detach();
}

void FinishPreparingWorkingFolder() {
    std::future<void> started;
    {
        std::lock_guard lock(aheadMutex);
        started = std::move(ahead);
    }
    if (started.valid()) {
        started.wait();
    } else {
        PrepareWorkingFolder();
    }
}

}  // namespace qinglan
