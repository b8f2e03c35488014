// Extraction through libarchive: every format it reads, one entry after the
// other.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include "extraction/extraction.h"
#include "extraction/name_filter.h"
#include "output/file_writer.h"

namespace archiver {

// While it lives, the calling thread reads and writes names as UTF-8
// (libarchive converts names to the thread's locale); the program's own
// locale is not touched.
class Utf8Names {
public:
    Utf8Names();
    ~Utf8Names();
    Utf8Names(const Utf8Names&) = delete;
    Utf8Names& operator=(const Utf8Names&) = delete;

private:
    locale_t utf8_ = nullptr;
    locale_t previous_ = nullptr;
};

// Writes the entries one thread takes from a libarchive reader.
class EntryExtractor {
public:
    EntryExtractor(Extraction& extraction, const NameFilter& filter);

    // Writes the entry the reader stands at. `countProgress`: add the bytes
    // written to the extraction's progress (the sequential reader counts the
    // archive's bytes instead).
    void Extract(archive* reader, archive_entry* entry, bool countProgress);

private:
    void WriteFile(archive* reader, archive_entry* entry, EntryPath& path, const std::string& name,
                   const StoredTimes& times, bool countProgress);

    Extraction& extraction_;
    const NameFilter& filter_;
    FolderCursor cursor_;
    FileWriter writer_;
};

// Opens the extraction's archive in a new reader: every format and filter, or
// zip alone; names of zip entries without the UTF-8 flag are read as GBK.
// Null when it cannot be opened so; `problem`, when given, then says why.
archive* OpenArchiveReader(const Extraction& extraction, bool zipOnly, std::string* problem = nullptr);

// Every entry, one after the other.
void ExtractWithLibarchive(Extraction& extraction, const NameFilter& filter);

}  // namespace archiver
