// Writes the zip entries one thread takes: checks each entry's local header,
// then makes its folder, link or file in the output folder with the mode and
// time the directory gives. A damaged entry is reported and skipped; the
// next one goes on.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "extraction/extraction.h"
#include "extraction/name_filter.h"
#include "zip/directory.h"
#include "zip/entry_data.h"

namespace archiver {

// DOS times are local times: each day's distance from UTC is asked of the
// system once (a call that reads the time zone each time).
class DosTimes {
public:
    timespec ToUnix(std::uint32_t dosTime);

private:
    std::unordered_map<std::uint16_t, std::int64_t> offsets_;  // by DOS date
};

class ZipEntryWriter {
public:
    // `archiveFd` is this thread's own descriptor of the archive.
    ZipEntryWriter(Extraction& extraction, const ZipDirectory& directory, const NameFilter& filter, int archiveFd,
                   std::uint64_t archiveSize);

    void Extract(const ZipEntry& entry);

    // Checks the entry's local header alone: where its data begins, or false
    // with the damage reported.
    [[nodiscard]] bool LocateData(const ZipEntry& entry, std::string_view name, std::uint64_t& dataOffset);

private:
    void WriteFile(const ZipEntry& entry, EntryPath& path, std::string_view name, std::uint64_t dataOffset);
    void WriteLink(const ZipEntry& entry, EntryPath& path, std::string_view name, std::uint64_t dataOffset);
    StoredTimes TimesOf(const ZipEntry& entry);
    void ReportData(EntryDataResult result, const std::string& problem, int writeError, std::string_view name);

    Extraction& extraction_;
    const ZipDirectory& directory_;
    const NameFilter& filter_;
    FolderCursor cursor_;
    ArchiveWindow window_;
    EntryDataReader data_;
    DosTimes dosTimes_;
    std::uint64_t extracted_ = 0;  // entries written by this thread
};

}  // namespace archiver
