/*
 * Extracts entries through libarchive. OpenArchiveReader builds a reader, and
 * ExtractWithLibarchive walks its headers, handing each entry to one EntryExtractor.
 * EntryExtractor turns the stored name into a checked EntryPath, applies the filter, and then
 * makes a folder, a link or a file in the output folder. Utf8Names switches the thread's locale so
 * the names libarchive converts arrive as UTF-8. Every failure becomes an Error line, and
 * extraction goes on with the next entry.
 */
#include "libarchive/extract.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "extraction/unnamed_entry.h"

namespace archiver {
namespace {

// One MiB, the block size given to archive_read_open_filename.
constexpr size_t kReadBlock = 1u << 20;

std::string ReaderProblem(archive* reader) {
    const char* text = archive_error_string(reader);
    return text ? text : "unknown error";
}

// Zip and 7z archives come from Windows as often as not: "\" separates too.
bool BackslashSeparates(archive* reader) {
    // The mask drops the variant bits, so every zip or 7z variant counts.
    const int base = archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK;
    return base == ARCHIVE_FORMAT_ZIP || base == ARCHIVE_FORMAT_7ZIP;
}

StoredTimes TimesOf(archive_entry* entry) {
    StoredTimes times;
    // The mode always comes from the stored permission bits. The mtime, with nanoseconds, is set
    // only when the entry stores one.
    times.modeSet = true;
    times.mode = archive_entry_perm(entry);
    if (archive_entry_mtime_is_set(entry)) {
        times.mtimeSet = true;
        times.mtime = {archive_entry_mtime(entry), archive_entry_mtime_nsec(entry)};
    }
    return times;
}

const char* EntryName(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    // Falls back to the UTF-8 form. The result is null when neither narrow form can be produced.
    return name ? name : archive_entry_pathname_utf8(entry);
}

// An entry stored without any name (not one whose name cannot be read).
bool HasNoName(archive_entry* entry) {
    const char* name = EntryName(entry);
    const wchar_t* wide = archive_entry_pathname_w(entry);
    // An entry whose name exists only in wide form is not unnamed, yet EntryName may be null for
    // it, so Extract reports it as unreadable.
    return (!name || !*name) && (!wide || !*wide);
}

}  // namespace

Utf8Names::Utf8Names() {
    // The first of these locales that exists is made current for this thread only. If none exists,
    // the thread keeps its locale and the destructor does nothing.
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
        utf8_ = ::newlocale(LC_ALL_MASK, name, nullptr);
        if (utf8_) break;
    }
    if (utf8_) previous_ = ::uselocale(utf8_);
}

Utf8Names::~Utf8Names() {
    // The previous locale is restored before the UTF-8 one is freed, since a locale in use must
    // not be freed.
    if (!utf8_) return;
    ::uselocale(previous_);
    ::freelocale(utf8_);
}

EntryExtractor::EntryExtractor(Extraction& extraction, const NameFilter& filter)
    : extraction_(extraction), filter_(filter), cursor_(extraction.folder), writer_(&extraction.written) {}

// Works in this order: name, split, filter, current item, then hard link before file type, since a
// hard-link entry is made from its target whatever type it carries.
void EntryExtractor::Extract(archive* reader, archive_entry* entry, bool countProgress) {
    const char* rawName = EntryName(entry);
    const bool unnamed = HasNoName(entry);
    if (!rawName && !unnamed) {
        extraction_.Error("Can not read the name of an entry");
        return;
    }
    // An unnamed entry takes a name derived from the archive's path, for example "game.7z" gives
    // "game".
    const std::string name = unnamed ? UnnamedEntryName(extraction_.command.archive) : std::string(rawName);
    EntryPath path;
    // Zip and 7z names are split on "\" too. A name SplitEntryName refuses is reported and
    // skipped.
    if (!SplitEntryName(name, BackslashSeparates(reader), path)) {
        extraction_.Error("Unsafe path refused", name);
        return;
    }
    // A name of the output folder itself ("./" in a tar) is no loss for a
    // folder; for anything else, making it fails and says so.
    if (!filter_.Takes(path.Text())) return;
    // Set only after the filter, so the dialog shows only entries that are taken.
    extraction_.SetCurrentItem(path.Text());
    const StoredTimes times = TimesOf(entry);

    if (const char* hardlink = archive_entry_hardlink(entry)) {
        EntryPath target;
        // The target is split by the same rules as the name. A refused target is reported as
        // leaving the output folder.
        if (!SplitEntryName(hardlink, BackslashSeparates(reader), target)) {
            extraction_.Error("Link leaves the output folder", name);
        } else if (!extraction_.folder.MakeHardLink(cursor_, path, target, extraction_.command.overwrite)) {
            extraction_.Error(std::string("Can not create hard link : ") + std::strerror(errno), name);
        }
        return;
    }
    switch (archive_entry_filetype(entry)) {
        case AE_IFDIR:
            // Times are stored with the folder rather than set now; RunExtraction calls
            // FinishDirectories once everything is written.
            if (!extraction_.folder.MakeDirectory(path))
                extraction_.Error(std::string("Can not create folder : ") + std::strerror(errno), name);
            else
                extraction_.folder.RememberDirectory(path, times);
            return;
        case AE_IFLNK: {
            const char* target = archive_entry_symlink(entry);
            bool refused = false;
            // A missing target or a refused one reads as leaving the folder. Any other failure
            // carries errno.
            if (!target ||
                !extraction_.folder.MakeSymlink(cursor_, path, target, refused, extraction_.command.overwrite))
                extraction_.Error(refused || !target ? "Link leaves the output folder"
                                                     : std::string("Can not create link : ") + std::strerror(errno),
                                  name);
            return;
        }
        case AE_IFREG:
        case 0:  // some writers leave the type out of plain files
            WriteFile(reader, entry, path, name, times, countProgress);
            return;
        default:
            // 7z and zip entries come from Windows as often as not: a pipe
            // or device bit there does not make their data any less a
            // file's (as 7-Zip extracts it). Elsewhere (tar) such entries
            // hold no data, and devices, pipes and sockets are not made.
            if (BackslashSeparates(reader)) WriteFile(reader, entry, path, name, times, countProgress);
            return;
    }
}

void EntryExtractor::WriteFile(archive* reader, archive_entry* entry, EntryPath& path, const std::string& name,
                               const StoredTimes& times, bool countProgress) {
    const int fd = extraction_.folder.CreateFile(cursor_, path, extraction_.command.overwrite);
    // kSkipped is the folder declining to write the file, not a failure, so no error is recorded.
    if (fd == OutputFolder::kSkipped) return;
    if (fd < 0) {
        extraction_.Error(std::string("Can not open output file : ") + std::strerror(errno), name);
        return;
    }
    writer_.Begin(fd);
    bool readFailed = false;
    // The loop ends on cancel, at the entry's end, on a read error, or when the writer refuses a
    // block. Each block is written at its offset within the entry.
    for (;;) {
        if (extraction_.Stopped()) break;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int result = archive_read_data_block(reader, &block, &size, &offset);
        if (result == ARCHIVE_EOF) break;
        if (result != ARCHIVE_OK) {
            extraction_.Error("Data Error : " + ReaderProblem(reader), name);
            readFailed = true;
            break;
        }
        if (!writer_.Write(block, size, offset)) break;
        // Bytes are counted only when asked. The sequential walk counts archive bytes instead.
        if (countProgress) extraction_.done.fetch_add(size, std::memory_order_relaxed);
    }
    // Finish gets the stored size only when the entry has one and its data was read through
    // without error or cancel; otherwise it gets 0.
    const std::uint64_t size = archive_entry_size_is_set(entry) && !readFailed && !extraction_.Stopped()
                                   ? static_cast<std::uint64_t>(archive_entry_size(entry))
                                   : 0;
    // The stored mode and mtime are applied through the callback on the output descriptor.
    if (!writer_.Finish(size, [&](int out) { ApplyStoredTimes(out, times); })) {
        extraction_.Error(std::string("Write error : ") + std::strerror(writer_.Error()), name);
        return;
    }
    // A file whose data failed to read is not counted in files.
    if (!readFailed) extraction_.files.fetch_add(1, std::memory_order_relaxed);
}

archive* OpenArchiveReader(const Extraction& extraction, bool zipOnly, std::string* problem) {
    archive* reader = archive_read_new();
    if (!reader) return nullptr;
    if (zipOnly) {
        // zipOnly registers the seekable zip reader alone. Otherwise every filter and format is
        // registered.
        archive_read_support_format_zip_seekable(reader);
    } else {
        archive_read_support_filter_all(reader);
        archive_read_support_format_all(reader);
    }
    // Zip names without the UTF-8 flag are in the code page of the system
    // that made them; for this program's packages that is GBK.
    archive_read_set_options(reader, "zip:hdrcharset=GB18030");
    if (!extraction.command.password.empty()) archive_read_add_passphrase(reader, extraction.command.password.c_str());
    if (archive_read_open_filename(reader, extraction.command.archive.c_str(), kReadBlock) != ARCHIVE_OK) {
        // The message is copied before the reader is freed, since its error string belongs to the
        // reader.
        if (problem) *problem = ReaderProblem(reader);
        archive_read_free(reader);
        return nullptr;
    }
    return reader;
}

void ExtractWithLibarchive(Extraction& extraction, const NameFilter& filter) {
    std::string problem;
    archive* reader = OpenArchiveReader(extraction, false, &problem);
    if (!reader) {
        extraction.Error("Can not open the file as archive" + (problem.empty() ? std::string() : " : " + problem));
        return;
    }
    EntryExtractor extractor(extraction, filter);
    // The counter is never reset. ARCHIVE_RETRY continues 99 times in total; the 100th falls
    // through and ends the walk as a header error.
    int retries = 0;
    while (!extraction.Stopped()) {
        archive_entry* entry = nullptr;
        const int result = archive_read_next_header(reader, &entry);
        if (result == ARCHIVE_EOF) break;
        if (result == ARCHIVE_RETRY && ++retries < 100) continue;
        if (result == ARCHIVE_FATAL || result == ARCHIVE_RETRY) {
            extraction.Error("Headers Error : " + ReaderProblem(reader));
            break;
        }
        // After ARCHIVE_WARN the error is recorded but the entry is still extracted. After
        // ARCHIVE_FAILED the entry is skipped.
        if (result != ARCHIVE_OK) {
            const char* name = EntryName(entry);
            extraction.Error("Headers Error : " + ReaderProblem(reader), name ? name : "");
            if (result == ARCHIVE_FAILED) continue;
        }
        extractor.Extract(reader, entry, false);
        // Progress is the count of raw archive bytes consumed, measured against the file size set
        // as total. For example, 40 MB read of a 100 MB archive sets done to 40 MB.
        const la_int64_t consumed = archive_filter_bytes(reader, -1);
        if (consumed > 0) extraction.done = static_cast<std::uint64_t>(consumed);
    }
    archive_read_free(reader);
}

}  // namespace archiver
