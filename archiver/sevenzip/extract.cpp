#include "sevenzip/extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "extraction/unnamed_entry.h"
#include "parallel/threads.h"
#include "parallel/work_queue.h"
#include "sevenzip/header.h"
#include "sevenzip/repeated_names.h"
#include "sevenzip/units.h"
#include "sevenzip/worker.h"

namespace archiver {
namespace {

constexpr std::uint64_t kMaxLinkTarget = 4095;
// All link targets together are held in memory until the end.
constexpr std::uint64_t kMaxLinkBytes = 16u << 20;
constexpr std::uint64_t kCancelCheckEvery = 256;

bool IsLink(const SevenZipFile& file) { return S_ISLNK(SevenZipUnixMode(file)); }

// The memory the threads may take together: their decoders' dictionaries
// come from the archive.
std::uint64_t MemoryForThreads() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 4;
}

class SevenZipJob {
public:
    SevenZipJob(Extraction& extraction, const NameFilter& filter, int fd, const SevenZipArchive& archive)
        : extraction_(extraction), filter_(filter), shared_{extraction, archive, fd}, planner_(fd, archive) {}

    // False when the archive is not for this path (coders it does not decode).
    bool Run();

private:
    bool Allocate();
    void Prepare(const CheckedArray<bool>& superseded);
    void PrepareFile(std::uint64_t index, const EntryPath& path, std::uint64_t& linkBytes);
    int Threads() const;
    void Decode();
    void Finish();

    Extraction& extraction_;
    const NameFilter& filter_;
    SevenZipShared shared_;
    SevenZipPlanner planner_;
};

bool SevenZipJob::Allocate() {
    const SevenZipArchive& archive = shared_.archive;
    if (!shared_.folderFirstStream.Allocate(archive.folders.size() + 1) ||
        !shared_.outputs.Allocate(archive.streams.size()) || !shared_.x86Edges.Allocate(planner_.X86Edges()) ||
        // The bytes where two filtered blocks meet are written apart.
        !shared_.slices.Allocate(archive.streams.size() + planner_.MostUnits() + planner_.X86Edges() + 1))
        return false;
    std::uint64_t stream = 0;
    for (std::uint64_t f = 0; f <= archive.folders.size(); ++f) {
        while (stream < archive.streams.size() && archive.streams[stream].folder < f) ++stream;
        shared_.folderFirstStream[f] = stream;
    }
    std::uint64_t links = 0;
    for (std::uint64_t i = 0; i < archive.files.size(); ++i) {
        const SevenZipFile& file = archive.files[i];
        if (!file.hasStream) continue;
        shared_.outputs[file.stream].file = i;
        links += IsLink(file);
    }
    shared_.dictionary = planner_.Dictionary();
    shared_.overwrite = extraction_.command.overwrite;
    if (shared_.overwrite == Overwrite::RenameNew && !shared_.renamed.Allocate(archive.streams.size())) return false;
    return shared_.links.Reserve(links);
}

// Makes the folders and the empty files, and notes what becomes of each
// file's data; the files that have data are made by the threads, as their
// data comes.
void SevenZipJob::Prepare(const CheckedArray<bool>& superseded) {
    const SevenZipArchive& archive = shared_.archive;
    std::uint64_t linkBytes = 0;
    for (std::uint64_t i = 0; i < archive.files.size() && !extraction_.Stopped(); ++i) {
        const SevenZipFile& file = archive.files[i];
        if (file.isAnti || superseded[i]) continue;
        EntryPath path;
        if (!SplitEntryName(archive.Name(file), true, path)) {
            extraction_.Error("Unsafe path refused", std::string(archive.Name(file)));
            continue;
        }
        // A name of the output folder itself ("." or "./") is no loss for
        // a folder; for anything else, making it fails and says so.
        if (!filter_.Takes(path.Text())) continue;
        PrepareFile(i, path, linkBytes);
    }
}

void SevenZipJob::PrepareFile(std::uint64_t index, const EntryPath& path, std::uint64_t& linkBytes) {
    const SevenZipFile& file = shared_.archive.files[index];
    const std::uint64_t size = file.hasStream ? shared_.archive.streams[file.stream].size : 0;
    if (file.isDirectory) {
        if (!extraction_.folder.MakeDirectory(path))
            extraction_.Error(std::string("Can not create folder : ") + std::strerror(errno),
                              std::string(shared_.archive.Name(file)));
        else
            extraction_.folder.RememberDirectory(path, SevenZipTimes(file));
        return;
    }
    if (file.hasStream && IsLink(file)) {
        if (size > kMaxLinkTarget || size > kMaxLinkBytes - linkBytes) {
            extraction_.Error("Link target too long", std::string(shared_.archive.Name(file)));
            return;
        }
        linkBytes += size;
        if (!shared_.links.Push({file.stream, std::string(size, '\0')})) return;
        shared_.outputs[file.stream].target = StreamTarget::Link;
        return;
    }
    if (size > 0) {
        StreamOutput& output = shared_.outputs[file.stream];
        output.target = StreamTarget::File;
        output.unwritten = size;
        return;
    }
    FolderCursor cursor(extraction_.folder);
    EntryPath made = path;
    const int fd = extraction_.folder.CreateFile(cursor, made, shared_.overwrite);
    if (fd == OutputFolder::kSkipped) return;
    if (fd < 0) {
        extraction_.Error(std::string("Can not open output file : ") + std::strerror(errno),
                          std::string(shared_.archive.Name(file)));
        return;
    }
    ApplyStoredTimes(fd, SevenZipTimes(file));
    ::close(fd);
    // An empty stream whose checksum is not that of no bytes: its data is
    // missing (a folder that claims to hold nothing).
    if (file.hasStream && shared_.archive.streams[file.stream].crcDefined &&
        shared_.archive.streams[file.stream].crc != 0) {
        extraction_.Error("CRC Failed", std::string(shared_.archive.Name(file)));
        return;
    }
    extraction_.files.fetch_add(1);
}

// As many threads as the extraction may use, there is work for and the
// decoders' dictionaries leave memory for.
int SevenZipJob::Threads() const {
    const std::uint64_t perThread = SevenZipWorker::Memory(shared_.dictionary, planner_.SequentialMemory());
    const std::uint64_t affordable = std::max<std::uint64_t>(1, MemoryForThreads() / perThread);
    const std::uint64_t wanted = static_cast<std::uint64_t>(std::max(1, extraction_.threads));
    return static_cast<int>(std::max<std::uint64_t>(1, std::min({wanted, planner_.MostUnits(), affordable})));
}

// The first thread finds the units while the others decode them; then it
// decodes too. Each thread keeps its decoder and buffers for all the units it
// takes.
void SevenZipJob::Decode() {
    std::uint64_t total = 0;
    for (const SevenZipFolder& folder : shared_.archive.folders) total += folder.unpackSize;
    extraction_.total = total ? total : 1;
    extraction_.done = 0;
    const int threads = Threads();
    WorkQueue<SevenZipUnit> queue;
    if (!queue.Allocate(static_cast<size_t>(threads) * 2)) {
        extraction_.Error("Can not allocate memory");
        return;
    }
    SevenZipPlan planned = SevenZipPlan::Ok;
    RunOnThreads(threads, [&](int index) {
        SevenZipWorker worker(shared_);
        if (!worker.Ready()) {
            extraction_.Error("Can not allocate memory");
            queue.Close();
            return;
        }
        if (index == 0) {
            // Alone, the finder decodes each unit as it is found.
            const auto found = [&](const SevenZipUnit& unit) {
                if (threads > 1) return queue.Put(unit);
                worker.Decode(unit);
                return !extraction_.Stopped();
            };
            planned = planner_.Run(found, extraction_.cancelled);
            queue.Close();
        }
        SevenZipUnit unit;
        while (!extraction_.Stopped() && queue.Take(unit)) worker.Decode(unit);
        // A thread stopped by a cancel lets the finder stop too.
        if (extraction_.Stopped()) queue.Close();
        worker.Finish();
    });
    if (planned == SevenZipPlan::Damaged) extraction_.Error("Data Error : the packed streams contradict the header");
    if (shared_.sliceCount.load() > shared_.slices.size()) extraction_.Error("Too many pieces of files to check");
}

// Checks each file's checksum from the slices the threads made, and makes
// the links.
void SevenZipJob::Finish() {
    const SevenZipArchive& archive = shared_.archive;
    StreamSlice* slices = shared_.slices.data();
    const size_t count = std::min(shared_.sliceCount.load(), shared_.slices.size());
    std::sort(slices, slices + count, [](const StreamSlice& a, const StreamSlice& b) {
        return a.stream != b.stream ? a.stream < b.stream : a.offset < b.offset;
    });
    FolderCursor cursor(extraction_.folder);
    size_t next = 0;
    for (std::uint64_t s = 0; s < archive.streams.size(); ++s) {
        if (s % kCancelCheckEvery == 0 && extraction_.Stopped()) return;
        std::uint32_t crc = 0;
        std::uint64_t covered = 0;
        for (; next < count && slices[next].stream == s; ++next) {
            if (slices[next].offset != covered) break;
            crc = static_cast<std::uint32_t>(
                ::crc32_combine(crc, slices[next].crc, static_cast<z_off_t>(slices[next].size)));
            covered += slices[next].size;
        }
        while (next < count && slices[next].stream == s) ++next;
        const StreamOutput& output = shared_.outputs[s];
        const SevenZipStream& stream = archive.streams[s];
        if (output.target == StreamTarget::Skip || covered != stream.size) continue;  // damage is reported
        const FileState state = output.state.load();
        if (output.target == StreamTarget::File && state != FileState::Created) continue;
        const std::string name(archive.Name(archive.files[output.file]));
        if (stream.crcDefined && crc != stream.crc) {
            extraction_.Error("CRC Failed", name);
            continue;
        }
        if (output.target == StreamTarget::Link) {
            EntryPath path;
            (void)SplitEntryName(name, true, path);
            bool refused = false;
            if (!extraction_.folder.MakeSymlink(cursor, path, shared_.LinkOf(s)->target, refused, shared_.overwrite))
                extraction_.Error(refused ? "Link leaves the output folder"
                                          : std::string("Can not create link : ") + std::strerror(errno),
                                  name);
            continue;
        }
        extraction_.files.fetch_add(1);
    }
}

bool SevenZipJob::Run() {
    switch (planner_.Prepare()) {
        case SevenZipPlan::Ok:
            break;
        case SevenZipPlan::OtherMethods:
            return false;
        case SevenZipPlan::Stopped:
            return true;
        case SevenZipPlan::Damaged:
            extraction_.Error("Data Error : the packed streams contradict the header");
            return true;
    }
    CheckedArray<bool> superseded;
    bool repeated = false;
    const Overwrite overwrite = extraction_.command.overwrite;
    if (!Allocate() ||
        !FindSupersededFiles(shared_.archive, overwrite == Overwrite::SkipExisting, superseded, repeated)) {
        extraction_.Error("Can not allocate memory");
        return true;
    }
    // Renaming gives a name that comes twice a numbered name by the order of
    // extraction, which only one entry after the other keeps.
    if (repeated && (overwrite == Overwrite::RenameNew || overwrite == Overwrite::RenameExisting)) return false;
    Prepare(superseded);
    superseded.Release();
    if (!extraction_.Stopped()) Decode();
    if (!extraction_.Stopped()) Finish();
    return true;
}

}  // namespace

bool ExtractSevenZip(Extraction& extraction, const NameFilter& filter) {
    const int fd = ::open(extraction.command.archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    SevenZipArchive archive;
    bool taken = true;
    switch (ReadSevenZipArchive(fd, archive, extraction.cancelled)) {
        case SevenZipRead::Ok: {
            archive.unnamed = UnnamedEntryName(extraction.command.archive);
            SevenZipJob job(extraction, filter, fd, archive);
            taken = job.Run();
            break;
        }
        case SevenZipRead::NotSevenZip:
            taken = false;
            break;
        case SevenZipRead::UnsupportedHeader:
            extraction.Error("Unsupported 7z archive header");
            break;
        case SevenZipRead::Damaged:
            extraction.Error("Headers Error");
            break;
        case SevenZipRead::Stopped:
            break;
    }
    ::close(fd);
    return taken;
}

}  // namespace archiver
