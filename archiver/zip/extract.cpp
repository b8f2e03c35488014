#include "zip/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/code_page.h"
#include "common/positioned_io.h"
#include "libarchive/extract.h"
#include "parallel/threads.h"
#include "zip/entry_writer.h"

namespace archiver {
namespace {

// Work is counted in compressed bytes, each file adding what making it costs
// (about as long as inflating this many bytes).
constexpr std::uint64_t kCostPerEntry = 32u << 10;
constexpr std::uint64_t kRunsPerThread = 16;
constexpr std::uint64_t kMinRunCost = 1u << 20;

class FileBytes : public ArchiveBytes {
public:
    FileBytes(int fd, std::uint64_t size, const Extraction& extraction)
        : fd_(fd), size_(size), extraction_(extraction) {}
    std::uint64_t Size() const override { return size_; }
    bool Read(void* buffer, size_t size, std::uint64_t offset) override { return ReadAt(fd_, buffer, size, offset); }
    bool Cancelled() const override { return extraction_.Stopped(); }

private:
    int fd_;
    std::uint64_t size_;
    const Extraction& extraction_;
};

// The archive open for one thread; each has its own, so that each has its
// own read-ahead.
class ArchiveFile {
public:
    explicit ArchiveFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat status;
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0) size_ = static_cast<std::uint64_t>(status.st_size);
    }
    ~ArchiveFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    int Fd() const { return fd_; }
    std::uint64_t Size() const { return size_; }

private:
    int fd_;
    std::uint64_t size_ = 0;
};

// Names stored without the UTF-8 flag are in the code page of the system
// that made the archive; for this program's packages that is GBK.
bool DecodeNames(ZipDirectory& directory, std::string& problem) {
    TextConverter gbk("GB18030", "UTF-8");
    std::string utf8;
    for (ZipEntry& entry : directory.entries) {
        if (entry.nameIsUtf8) continue;
        const std::string_view raw = directory.RawName(entry);
        if (!gbk.Convert(raw, utf8) || utf8 == raw) continue;
        if (!directory.SetName(entry, utf8)) {
            problem = "The names of the archive's entries are too long";
            return false;
        }
    }
    return true;
}

bool NeedsLibarchive(const ZipDirectory& directory) {
    for (const ZipEntry& entry : directory.entries)
        if ((entry.flags & (kZipEncrypted | kZipStrongEncryption)) ||
            (entry.method != kZipStored && entry.method != kZipDeflated))
            return true;
    return false;
}

// The path an entry lands on, as a hash of its plain steps; unsafe names
// (they are refused) give 0.
std::uint64_t PathHash(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view step = name.substr(start, end - start);
        start = end + 1;
        if (step.empty() || step == ".") continue;
        if (step == "..") return 0;
        for (unsigned char c : step) hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ '/') * 1099511628211ull;
    }
    return hash;
}

// True when two entries may land on one path: then only the order of the
// directory gives the later one the last word (or, renaming, the numbered
// name). Equal hashes of different paths only cost the threads.
bool MayShareAPath(const ZipDirectory& directory) {
    std::vector<std::uint64_t> hashes;
    hashes.reserve(directory.entries.size());
    for (const ZipEntry& entry : directory.entries) {
        const std::uint64_t hash = PathHash(directory.Name(entry));
        if (hash != 0) hashes.push_back(hash);
    }
    std::sort(hashes.begin(), hashes.end());
    return std::adjacent_find(hashes.begin(), hashes.end()) != hashes.end();
}

std::string_view FolderOf(std::string_view name) {
    const size_t slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
}

struct Run {
    std::uint32_t begin, end;  // entries, in the directory's order
};

// Runs of entries of about equal work, in the directory's order, a run
// ending where a folder ends unless that makes it twice as long.
std::vector<Run> PlanRuns(const ZipDirectory& directory, int threads) {
    const auto& entries = directory.entries;
    std::uint64_t total = 0;
    for (const ZipEntry& entry : entries) total += entry.compressedSize + kCostPerEntry;
    const std::uint64_t target =
        std::max<std::uint64_t>(kMinRunCost, total / (static_cast<std::uint64_t>(threads) * kRunsPerThread));
    std::vector<Run> runs;
    std::uint64_t cost = 0;
    std::uint32_t begin = 0;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        cost += entries[i].compressedSize + kCostPerEntry;
        const bool last = i + 1 == entries.size();
        const bool full =
            cost >= target && (cost >= 2 * target || last ||
                               FolderOf(directory.Name(entries[i])) != FolderOf(directory.Name(entries[i + 1])));
        if (last || full) {
            runs.push_back({begin, i + 1});
            begin = i + 1;
            cost = 0;
        }
    }
    return runs;
}

// Entries this reader leaves to libarchive get the same checks first: every
// local header must agree with its directory entry, and no entry may
// overlap another.
bool CheckForLibarchive(Extraction& extraction, const ZipDirectory& directory, const NameFilter& filter,
                        const ArchiveFile& file) {
    ZipEntryWriter checker(extraction, directory, filter, file.Fd(), file.Size());
    const int errors = extraction.ErrorCount();
    for (const ZipEntry& entry : directory.entries) {
        if (extraction.Stopped()) return false;
        std::uint64_t dataOffset = 0;
        if (entry.overlaps)
            extraction.Error("Headers Error : the entry overlaps another entry", std::string(directory.Name(entry)));
        else
            (void)checker.LocateData(entry, directory.Name(entry), dataOffset);
    }
    return extraction.ErrorCount() == errors;
}

void ExtractRuns(Extraction& extraction, const ZipDirectory& directory, const NameFilter& filter, int threads) {
    const std::vector<Run> runs = PlanRuns(directory, threads);
    if (runs.empty()) return;
    threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(threads), runs.size()));
    std::atomic<size_t> next{0};
    RunOnThreads(threads, [&](int) {
        const ArchiveFile file(extraction.command.archive);
        if (file.Fd() < 0) return;  // the threads that could open it take every run
        ZipEntryWriter writer(extraction, directory, filter, file.Fd(), file.Size());
        for (size_t run; !extraction.Stopped() && (run = next.fetch_add(1)) < runs.size();)
            for (std::uint32_t i = runs[run].begin; i < runs[run].end && !extraction.Stopped(); ++i)
                writer.Extract(directory.entries[i]);
    });
    if (next.load() < runs.size() && !extraction.Stopped())
        extraction.Error("Can not open the file as archive : " + std::string(std::strerror(errno)));
}

}  // namespace

void ExtractZip(Extraction& extraction, const NameFilter& filter) {
    ZipDirectory directory;
    std::string problem;
    {
        const ArchiveFile file(extraction.command.archive);
        if (file.Fd() < 0) {
            extraction.Error("Can not open the file as archive : " + std::string(std::strerror(errno)));
            return;
        }
        FileBytes bytes(file.Fd(), file.Size(), extraction);
        const ZipDirectoryResult result = ReadZipDirectory(bytes, directory, problem);
        if (result == ZipDirectoryResult::Cancelled) return;
        if (result != ZipDirectoryResult::Read) {
            extraction.Error(
                (result == ZipDirectoryResult::NotFound ? "Can not open the file as archive : " : "Headers Error : ") +
                problem);
            return;
        }
        if (!DecodeNames(directory, problem)) {
            extraction.Error("Headers Error : " + problem);
            return;
        }
        if (NeedsLibarchive(directory)) {
            if (CheckForLibarchive(extraction, directory, filter, file)) ExtractWithLibarchive(extraction, filter);
            return;
        }
    }
    std::uint64_t total = 0;
    for (const ZipEntry& entry : directory.entries) total += entry.size;
    extraction.total = total ? total : 1;
    extraction.done = 0;
    // One thread, in the directory's order, where the order decides what the
    // output holds: names that come twice, numbered names.
    const Overwrite mode = extraction.command.overwrite;
    const bool ordered = mode == Overwrite::RenameNew || mode == Overwrite::RenameExisting || MayShareAPath(directory);
    ExtractRuns(extraction, directory, filter, ordered ? 1 : std::max(1, extraction.threads));
}

}  // namespace archiver
