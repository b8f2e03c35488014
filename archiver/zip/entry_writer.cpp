/*
 * Extract turns one directory entry into output. It makes a safe path from the name, applies the
 * filter, refuses overlapping entries and checks the local header before anything is made. It then
 * picks a folder, link or file by the entry's mode bits. Link and file data flow through the
 * shared EntryDataReader into a sink: FileSink writes the file in order and counts progress, while
 * TextSink gathers a link target under a cap. ReportData turns each result into an error or a
 * counted file, and DosTimes converts DOS local times using one cached UTC offset per date.
 */
#include "zip/entry_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "common/positioned_io.h"

namespace archiver {
namespace {

// Cap on a link target's bytes: WriteLink refuses a larger entry size before reading, and TextSink
// refuses any block that would go past it.
constexpr size_t kMaxLinkTarget = 4096;
// The current item the dialog shows is set for every so many files (and for
// every large one): it takes a lock that all threads share.
constexpr std::uint64_t kCurrentItemEvery = 32;
// Entries of at least 1 MiB always set the current item, whatever the count.
constexpr std::uint64_t kLargeEntry = 1u << 20;

// Writes an entry's bytes into its new file, counting progress.
class FileSink : public EntrySink {
public:
    // The offset starts at 0, so blocks are laid down one after another from the file's start.
    FileSink(int fd, Extraction& extraction) : fd_(fd), extraction_(extraction) {}

    bool Write(const char* data, size_t size) override {
        if (!WriteAt(fd_, data, size, offset_)) {
            // errno is saved at once because close and later calls may change it; WriteFile
            // reports this first failure ahead of any close error.
            error_ = errno;
            return false;
        }
        offset_ += size;
        // Both counters grow by output bytes, so done advances against a total that is the sum of
        // entry sizes.
        extraction_.written.fetch_add(size, std::memory_order_relaxed);
        extraction_.done.fetch_add(size, std::memory_order_relaxed);
        return true;
    }
    int Error() const { return error_; }

private:
    int fd_;
    Extraction& extraction_;
    std::uint64_t offset_ = 0;
    int error_ = 0;
};

// Collects a link's target.
class TextSink : public EntrySink {
public:
    explicit TextSink(std::string& text) : text_(text) {}
    bool Write(const char* data, size_t size) override {
        // With 4000 bytes held, a 200-byte block gives 4200 > 4096 and is refused, which stops the
        // read as SinkFailed.
        if (text_.size() + size > kMaxLinkTarget) return false;
        text_.append(data, size);
        return true;
    }

private:
    std::string& text_;
};

std::string ErrnoText(int error) { return std::strerror(error); }

}  // namespace

// The date sits in the high 16 bits: years since 1980 in bits 9-15, month in 5-8, day in 0-4. For
// example, 2025-03-01 is (45<<9)+(3<<5)+1 = 23137, giving tm_year 125, tm_mon 2 and tm_mday 1.
timespec DosTimes::ToUnix(std::uint32_t dosTime) {
    const std::uint16_t date = static_cast<std::uint16_t>(dosTime >> 16);
    tm fields{};
    fields.tm_year = (date >> 9) + 80;
    fields.tm_mon = ((date >> 5) & 15) - 1;
    fields.tm_mday = date & 31;
    auto found = offsets_.find(date);
    if (found == offsets_.end()) {
        // The offset is taken at noon with tm_isdst -1, so mktime chooses DST. The copy is made
        // before mktime, which rewrites its argument. At UTC+8, local noon is 04:00 UTC, so timegm
        // minus mktime is +8 h, and that is subtracted from the UTC reading below.
        tm noon = fields;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        tm utcNoon = noon;
        const std::int64_t local = ::mktime(&noon);
        found = offsets_.emplace(date, static_cast<std::int64_t>(::timegm(&utcNoon)) - local).first;
    }
    fields.tm_hour = static_cast<int>((dosTime >> 11) & 31);
    fields.tm_min = static_cast<int>((dosTime >> 5) & 63);
    // DOS keeps seconds halved: a stored 29 means 58 seconds.
    fields.tm_sec = static_cast<int>(dosTime & 31) * 2;
    return {static_cast<time_t>(::timegm(&fields) - found->second), 0};
}

ZipEntryWriter::ZipEntryWriter(Extraction& extraction, const ZipDirectory& directory, const NameFilter& filter,
                               int archiveFd, std::uint64_t archiveSize)
    : extraction_(extraction),
      directory_(directory),
      filter_(filter),
      cursor_(extraction.folder),
      window_(archiveFd, archiveSize) {}

void ZipEntryWriter::Extract(const ZipEntry& entry) {
    const std::string_view name = directory_.Name(entry);
    EntryPath path;
    if (!SplitEntryName(name, true, path)) {
        extraction_.Error("Unsafe path refused", std::string(name));
        return;
    }
    // A name of the output folder itself ("." or "./") is no loss for a
    // folder; for anything else, making it fails and says so.
    if (!filter_.TakesEverything() && !filter_.Takes(path.Text())) return;
    if (entry.overlaps) {
        extraction_.Error("Headers Error : the entry overlaps another entry", std::string(name));
        return;
    }
    std::uint64_t dataOffset = 0;
    if (!LocateData(entry, name, dataOffset)) return;
    // The 1st, 33rd, 65th and later entries that pass the header check set the item, folders and
    // links included, because setting it takes a lock that all threads share.
    if (++extracted_ % kCurrentItemEvery == 1 || entry.size >= kLargeEntry) extraction_.SetCurrentItem(path.Text());
    switch (entry.mode & S_IFMT) {
        case S_IFDIR:
            if (cursor_.Open(path, path.parts.size(), true) < 0)
                extraction_.Error("Can not create folder : " + ErrnoText(errno), std::string(name));
            else
                extraction_.folder.RememberDirectory(path, TimesOf(entry));
            return;
        case S_IFLNK:
            WriteLink(entry, path, name, dataOffset);
            return;
        default:
            // A pipe or device bit from the system that made the archive
            // does not make its data any less a file's (as 7-Zip extracts
            // it): nothing but plain files is made here.
            WriteFile(entry, path, name, dataOffset);
            return;
    }
}

bool ZipEntryWriter::LocateData(const ZipEntry& entry, std::string_view name, std::uint64_t& dataOffset) {
    std::string problem;
    // The first read asks for the fixed header plus the name length from the directory. If the
    // check fails without naming a problem, it gives in `needed` a new size, and one more read is
    // tried with that size.
    size_t wanted = kZipLocalHeaderSize + entry.rawNameLength;
    for (int attempt = 0; attempt < 2 && problem.empty(); ++attempt) {
        std::string_view header;
        if (!window_.Get(entry.localHeaderOffset, wanted, header)) {
            extraction_.Error("Can not read the archive : " + ErrnoText(errno), std::string(name));
            return false;
        }
        size_t needed = 0;
        if (CheckLocalHeader(directory_, entry, header, dataOffset, needed, problem)) return true;
        if (header.size() < wanted) break;  // the file ends first
        wanted = needed;
    }
    // A check that never names a problem, even on the second read, is reported as a cut-off
    // header.
    extraction_.Error("Headers Error : " + (problem.empty() ? "The entry's local header is cut off" : problem),
                      std::string(name));
    return false;
}

StoredTimes ZipEntryWriter::TimesOf(const ZipEntry& entry) {
    StoredTimes times;
    times.modeSet = true;
    // Only permission bits are kept; the type bits have already chosen what to make.
    times.mode = static_cast<mode_t>(entry.mode & 07777);
    times.mtimeSet = true;
    times.mtime = entry.mtimeIsUtc
                      ? timespec{static_cast<time_t>(entry.mtime), static_cast<long>(entry.mtimeNanoseconds)}
                      : dosTimes_.ToUnix(entry.dosTime);
    return times;
}

void ZipEntryWriter::WriteFile(const ZipEntry& entry, EntryPath& path, std::string_view name,
                               std::uint64_t dataOffset) {
    const int fd = extraction_.folder.CreateFile(cursor_, path, extraction_.command.overwrite);
    // A skipped file is left silently: nothing is read and nothing is reported.
    if (fd == OutputFolder::kSkipped) return;
    if (fd < 0) {
        extraction_.Error("Can not open output file : " + ErrnoText(errno), std::string(name));
        return;
    }
    FileSink sink(fd, extraction_);
    std::string problem;
    const EntryDataResult result = data_.Read(window_, entry, dataOffset, extraction_.cancelled, sink, problem);
    // The mode and time are applied only to whole data and while the descriptor is still open.
    if (result == EntryDataResult::Whole) ApplyStoredTimes(fd, TimesOf(entry));
    int writeError = sink.Error();
    // A close failure counts only when no write failed, so the earlier error wins.
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    ReportData(result, problem, writeError, name);
}

void ZipEntryWriter::WriteLink(const ZipEntry& entry, EntryPath& path, std::string_view name,
                               std::uint64_t dataOffset) {
    std::string target;
    TextSink sink(target);
    std::string problem;
    const EntryDataResult result = entry.size > kMaxLinkTarget
                                       ? EntryDataResult::SinkFailed
                                       : data_.Read(window_, entry, dataOffset, extraction_.cancelled, sink, problem);
    if (result == EntryDataResult::SinkFailed) {
        extraction_.Error("Link target too long", std::string(name));
        return;
    }
    if (result != EntryDataResult::Whole) {
        ReportData(result, problem, 0, name);
        return;
    }
    bool refused = false;
    if (!extraction_.folder.MakeSymlink(cursor_, path, target, refused, extraction_.command.overwrite))
        extraction_.Error(refused ? "Link leaves the output folder" : "Can not create link : " + ErrnoText(errno),
                          std::string(name));
}

void ZipEntryWriter::ReportData(EntryDataResult result, const std::string& problem, int writeError,
                                std::string_view name) {
    switch (result) {
        case EntryDataResult::Whole:
            if (writeError == 0) {
                extraction_.files.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            // A whole entry whose close failed is reported like a failed write and is not counted
            // as a file.
            [[fallthrough]];
        case EntryDataResult::SinkFailed:
            extraction_.Error("Write error : " + ErrnoText(writeError), std::string(name));
            return;
        case EntryDataResult::Damaged:
            extraction_.Error(problem, std::string(name));
            return;
        // Cancellation is not an error for the entry: nothing is reported.
        case EntryDataResult::Cancelled:
            return;
    }
}

}  // namespace archiver
