/*
 * Extracts a 7z archive on several threads when every folder is either stored or a single one-in
 * one-out LZMA2 coder. Plan checks each folder's packed range against the file size, cuts each
 * folder into units that decode independently, and refuses the archive on duplicate names or fewer
 * than two units. Run then calls Prepare, which creates directories and empty output files and
 * records each stream's target in outputs_, before any thread starts. Threads then take units from
 * a shared counter, costliest first. Each Decode writes its bytes at their own offsets in the
 * files and records CRC slices; these are merged under mutex_ and checked by Finish, which sets
 * times and creates links only after checksums match.
 */
#include "sevenzip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "lzma2_blocks.h"
#include "lzma_decode.h"
#include "mutex_lock.h"
#include "positioned_io.h"
#include "sevenzip_header.h"
#include "threads.h"
#include "write_pipe.h"

namespace archiver {
namespace {

constexpr std::uint64_t kMinimumUnit = 2u << 20;  // smaller blocks are joined
constexpr std::uint64_t kStoredSlice = 4u << 20;  // stored folders are cut into slices this big
constexpr size_t kInputBuffer = 1u << 20;
constexpr size_t kOutputBuffer = 4u << 20;
// A link's whole target is gathered in memory in linkTargets_, so Prepare refuses any target
// longer than this.
constexpr std::uint64_t kMaxLinkTarget = 4095;
// 100 ns steps from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kFileTimeToUnix = 116444736000000000ull;

// One unit of decoding work: a run of a folder's unpacked stream that
// decodes on its own.
struct Unit {
    std::uint64_t folder;
    // packOffset is absolute in the archive file, while unpackOffset and unpackSize are measured
    // in the folder's unpacked stream, where streams' offsets also lie.
    std::uint64_t packOffset, packSize;  // in the archive file
    std::uint64_t unpackOffset, unpackSize;
    // True when the block runs to the end of the LZMA2 stream and carries its own end mark;
    // otherwise Decode feeds one itself.
    bool holdsEnd;
    bool stored;
    // Dictionary size handed to the decoder, never more than the unit's own unpacked size.
    std::uint64_t dictionary;
    std::uint64_t cost;  // how long it takes, roughly: LZMA decoding is slow, copying stored bytes fast
};

enum class Target { Skip, File, Link };

// What becomes of one file's data.
struct StreamOutput {
    // Stays Skip for streams whose file was filtered out, refused or skipped by CreateFile; Decode
    // then only passes over their bytes.
    Target target = Target::Skip;
    std::uint64_t file = 0;  // index in the archive's files
    EntryPath path;
    // Several threads may write parts of the same file; the first failing write sets this, so the
    // error is reported once and later writes to that file stop.
    std::atomic<bool> failed{false};
};

// A checksum of a run of one file's data, made by whichever thread decoded it.
struct Slice {
    // offset and size lie within the stream, that is within the file's data, not within the
    // folder.
    std::uint64_t stream, offset, size;
    std::uint32_t crc;
};

// Mode keeps only the permission and set-id bits of SevenZipUnixMode. mtime counts 100 ns steps,
// so since = 155000000 gives 15 s and 5000000 * 100 = 500000000 ns. A time before 1970 leaves
// mtimeSet false.
StoredTimes TimesOf(const SevenZipFile& file) {
    StoredTimes times;
    times.modeSet = true;
    times.mode = SevenZipUnixMode(file) & 07777;
    if (file.mtimeDefined && file.mtime >= kFileTimeToUnix) {
        const std::uint64_t since = file.mtime - kFileTimeToUnix;
        times.mtimeSet = true;
        times.mtime = {static_cast<time_t>(since / 10000000), static_cast<long>(since % 10000000) * 100};
    }
    return times;
}

bool IsLink(const SevenZipFile& file) { return S_ISLNK(SevenZipUnixMode(file)); }

class SevenZipJob {
public:
    SevenZipJob(Extraction& extraction, const NameFilter& filter, int fd, SevenZipArchive& archive)
        : extraction_(extraction), filter_(filter), fd_(fd), archive_(archive) {}
    ~SevenZipJob() { ::pthread_mutex_destroy(&mutex_); }

    bool Plan();
    void Run();

private:
    bool PlanFolder(std::uint64_t folder);
    void Prepare();
    void Decode(const Unit& unit, std::vector<Slice>& slices);
    void Finish();

    Extraction& extraction_;
    const NameFilter& filter_;
    const int fd_;
    SevenZipArchive& archive_;
    std::vector<Unit> units_;
    std::unique_ptr<StreamOutput[]> outputs_;
    std::vector<std::vector<std::uint64_t>> folderStreams_;  // each folder's streams, in order
    std::vector<std::uint64_t> streamFiles_;                 // the file each stream belongs to
    std::vector<std::string> linkTargets_;                   // each thread fills its own part
    std::vector<Slice> slices_;
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

// Appends the folder's units to units_, or returns false for any coder layout but a single one-in
// one-out Copy or LZMA2 coder, which hands the whole archive back to the caller. A 10 MiB stored
// folder becomes slices at 0, 4 and 8 MiB of 4, 4 and 2 MiB. Cost counts codedSize in full and the
// other unpacked bytes at one sixteenth: 8 MiB with 6 MiB coded costs 6.125 MiB, a 4 MiB stored
// slice 0.25 MiB.
bool SevenZipJob::PlanFolder(std::uint64_t index) {
    const SevenZipFolder& folder = archive_.folders[index];
    // An empty folder yields no unit; its streams all have size zero and need no decoding.
    if (folder.unpackSize == 0) return true;
    if (folder.coders.size() != 1 || folder.packStreamCount != 1) return false;
    const SevenZipCoder& coder = folder.coders[0];
    if (coder.inStreams != 1 || coder.outStreams != 1) return false;
    if (IsCopyCoder(coder)) {
        // Each stored slice reads its unpacked size from the same offset in the packed data, so
        // the packed part must be at least as large.
        if (folder.packSize < folder.unpackSize) return false;
        for (std::uint64_t at = 0; at < folder.unpackSize; at += kStoredSlice) {
            const std::uint64_t size = std::min(kStoredSlice, folder.unpackSize - at);
            units_.push_back({index, folder.packOffset + at, size, at, size, false, true, 0, size / 16});
        }
        return true;
    }
    if (!IsLzma2Coder(coder) || coder.properties.size() != 1) return false;
    const std::uint64_t dictionary = Lzma2DictionarySize(coder.properties[0]);
    // Zero marks a property byte above 40.
    if (!dictionary) return false;
    std::vector<Lzma2Block> blocks;
    // A failure here refuses the whole archive, not just this folder.
    if (!FindLzma2Blocks(fd_, folder.packOffset, folder.packSize, folder.unpackSize, blocks)) return false;
    JoinSmallBlocks(blocks, kMinimumUnit);
    for (const Lzma2Block& block : blocks)
        units_.push_back({index, folder.packOffset + block.packOffset, block.packSize, block.unpackOffset,
                          block.unpackSize, block.holdsEnd, false,
                          // A block starts with an empty dictionary: it never reaches further back than itself.
                          std::min(dictionary, block.unpackSize),
                          block.codedSize + (block.unpackSize - block.codedSize) / 16});
    return true;
}

// Returns true only when this path can take the archive; it writes nothing, so a false leaves the
// caller free to extract another way. Checks come in order: every packed range lies in the file,
// every folder gives units, there are at least two units, every stream names a real folder, and no
// two names split to the same path.
bool SevenZipJob::Plan() {
    struct stat status;
    if (::fstat(fd_, &status) != 0) return false;
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);
    for (const SevenZipFolder& folder : archive_.folders)
        if (folder.packOffset > fileSize || folder.packSize > fileSize - folder.packOffset) return false;
    for (std::uint64_t f = 0; f < archive_.folders.size(); ++f)
        if (!PlanFolder(f)) return false;
    // A single unit leaves nothing to run in parallel.
    if (units_.size() < 2) return false;
    folderStreams_.resize(archive_.folders.size());
    for (std::uint64_t s = 0; s < archive_.streams.size(); ++s) {
        if (archive_.streams[s].folder >= archive_.folders.size()) return false;
        // Streams are listed folder by folder with rising offsets, so each list here is sorted by
        // offset, which the binary searches in Decode rely on.
        folderStreams_[archive_.streams[s].folder].push_back(s);
    }
    streamFiles_.assign(archive_.streams.size(), 0);
    for (std::uint64_t f = 0; f < archive_.files.size(); ++f)
        if (archive_.files[f].hasStream) streamFiles_[archive_.files[f].stream] = f;
    // A name that comes twice: the later entry must win, which only the
    // one-after-the-other path guarantees.
    std::vector<std::string> names;
    for (const SevenZipFile& file : archive_.files) {
        EntryPath path;
        // Names that do not split are left out here; Prepare reports them.
        if (SplitEntryName(file.name, true, path)) names.push_back(path.Text());
    }
    return !HasDuplicatePaths(names);
}

// Makes the folders, empty files and links' places, and every file that has
// data, empty, before any thread writes into it.
void SevenZipJob::Prepare() {
    // One StreamOutput per stream, all Skip until a file below claims it; everything here is set
    // before any thread starts, so Decode only reads targets.
    outputs_ = std::make_unique<StreamOutput[]>(archive_.streams.size());
    linkTargets_.resize(archive_.streams.size());
    FolderCursor cursor(extraction_.folder);
    for (std::uint64_t i = 0; i < archive_.files.size() && !extraction_.Stopped(); ++i) {
        const SevenZipFile& file = archive_.files[i];
        if (file.isAnti) continue;
        EntryPath path;
        if (!SplitEntryName(file.name, true, path)) {
            extraction_.Error("Unsafe path refused", file.name);
            continue;
        }
        // An entry whose path has no parts, or that the filter does not take, is passed over
        // without an error.
        if (path.parts.empty() || !filter_.Takes(path.Text())) continue;
        if (file.isDirectory) {
            if (!extraction_.folder.MakeDirectory(path))
                extraction_.Error(std::string("Can not create folder : ") + std::strerror(errno), file.name);
            else
                extraction_.folder.RememberDirectory(path, TimesOf(file));
            continue;
        }
        if (file.hasStream && IsLink(file)) {
            // The size is checked before the buffer below is sized from it.
            if (archive_.streams[file.stream].size > kMaxLinkTarget) {
                extraction_.Error("Link target too long", file.name);
                continue;
            }
            // Sized to the stream so Decode can copy each part straight to its offset; the link
            // itself is made in Finish, only after its checksum matches.
            linkTargets_[file.stream].resize(archive_.streams[file.stream].size);
            outputs_[file.stream].target = Target::Link;
            outputs_[file.stream].file = i;
            outputs_[file.stream].path = path;
            continue;
        }
        // Created here, on one thread and before decoding, so the overwrite decision is taken once
        // per file; Decode reopens it by path.
        const int fd = extraction_.folder.CreateFile(cursor, path, extraction_.command.overwrite);
        if (fd == OutputFolder::kSkipped) continue;
        if (fd < 0) {
            extraction_.Error(std::string("Can not open output file : ") + std::strerror(errno), file.name);
            continue;
        }
        // A file without data is complete once created, so its times are applied and it is counted
        // now.
        if (!file.hasStream) {
            ApplyStoredTimes(fd, TimesOf(file));
            ::close(fd);
            extraction_.files.fetch_add(1);
            continue;
        }
        ::close(fd);
        outputs_[file.stream].target = Target::File;
        outputs_[file.stream].file = i;
        outputs_[file.stream].path = path;
    }
}

// Decodes one unit and hands each run of output to the files it belongs to.
void SevenZipJob::Decode(const Unit& unit, std::vector<Slice>& slices) {
    // This folder's streams, sorted by offset.
    const std::vector<std::uint64_t>& streams = folderStreams_[unit.folder];
    // Streams of the folder that this unit touches.
    auto first = std::upper_bound(
        streams.begin(), streams.end(), unit.unpackOffset,
        [&](std::uint64_t at, std::uint64_t s) { return at < archive_.streams[s].offset + archive_.streams[s].size; });
    // first is the first stream ending past unit.unpackOffset: with streams of 10 and 20 bytes at
    // 0 and 10, an offset of 10 gives the second. A zero-size stream ends where it starts and is
    // passed over.
    bool wanted = false;
    for (auto it = first; it != streams.end() && archive_.streams[*it].offset < unit.unpackOffset + unit.unpackSize;
         ++it)
        wanted = wanted || (outputs_[*it].target != Target::Skip && archive_.streams[*it].size > 0);
    if (!wanted) {  // nothing taken from this unit: it need not be decoded at all
        extraction_.done.fetch_add(unit.unpackSize, std::memory_order_relaxed);
        return;
    }

    // Each call has its own cursor and descriptor; the descriptor stays open while consecutive
    // runs go to the same stream.
    FolderCursor cursor(extraction_.folder);
    std::uint64_t openStream = UINT64_MAX;
    int out = -1, outError = 0;
    // Splits a run of decoded bytes at folder offset at among the streams it covers: link bytes
    // are copied into the buffer, file bytes written at their own offset, and a CRC slice is
    // recorded for every non-Skip stream. For 15 bytes at 5 over streams of 10 and 20 bytes at 0
    // and 10: 5 go to the first at inside 5, then 10 to the second at inside 0.
    auto dispatch = [&](const std::uint8_t* data, std::uint64_t size, std::uint64_t at) {
        auto it = std::upper_bound(streams.begin(), streams.end(), at, [&](std::uint64_t where, std::uint64_t s) {
            return where < archive_.streams[s].offset + archive_.streams[s].size;
        });
        while (size > 0 && it != streams.end()) {
            const SevenZipStream& stream = archive_.streams[*it];
            const std::uint64_t inside = at - stream.offset;
            const std::uint64_t take = std::min(size, stream.size - inside);
            StreamOutput& output = outputs_[*it];
            if (output.target == Target::Link) {
                // Units cover disjoint folder ranges, so threads write disjoint parts of the
                // buffer without a lock.
                std::memcpy(linkTargets_[*it].data() + inside, data, take);
            } else if (output.target == Target::File && !output.failed) {
                if (openStream != *it) {
                    if (out >= 0) ::close(out);
                    out = extraction_.folder.OpenFile(cursor, output.path);
                    // errno is saved at once, as later calls may change it before the error is
                    // reported.
                    outError = out < 0 ? errno : 0;
                    openStream = *it;
                    extraction_.SetCurrentItem(output.path.Text());
                }
                bool ok = out >= 0;
                if (ok && !WriteAt(out, data, static_cast<size_t>(take), inside)) {
                    ok = false;
                    outError = errno;
                }
                if (ok) {
                    extraction_.written.fetch_add(take, std::memory_order_relaxed);
                } else if (!output.failed.exchange(true)) {
                    extraction_.Error(std::string("Write error : ") + std::strerror(outError),
                                      archive_.files[output.file].name);
                }
            }
            if (output.target != Target::Skip)
                slices.push_back(
                    {*it, inside, take, static_cast<std::uint32_t>(::crc32_z(0, data, static_cast<size_t>(take)))});
            data += take;
            at += take;
            size -= take;
            ++it;
        }
    };

    // Errors name the file of the unit's first stream.
    auto firstName = [&] { return first != streams.end() ? archive_.files[streamFiles_[*first]].name : std::string(); };
    std::uint64_t produced = 0, consumed = 0;
    bool damaged = false;
    // Stored data is read straight from the archive in steps of kOutputBuffer.
    if (unit.stored) {
        std::unique_ptr<std::uint8_t[]> output(new std::uint8_t[kOutputBuffer]);
        while (produced < unit.unpackSize && !extraction_.Stopped()) {
            const size_t size = static_cast<size_t>(std::min<std::uint64_t>(kOutputBuffer, unit.unpackSize - produced));
            if (!ReadAt(fd_, output.get(), size, unit.packOffset + produced)) {
                damaged = true;
                break;
            }
            dispatch(output.get(), size, unit.unpackOffset + produced);
            produced += size;
            extraction_.done.fetch_add(size, std::memory_order_relaxed);
        }
    } else {
        std::unique_ptr<std::uint8_t[]> input(new std::uint8_t[kInputBuffer]);
        lzma_stream decoder = LZMA_STREAM_INIT;
        // On failure the unit produces nothing and is reported once, as a memory shortage.
        if (!StartLzma2Decoder(decoder, unit.dictionary)) {
            extraction_.Error("Can not allocate memory for decoding", firstName());
            return;
        }
        static const std::uint8_t kEndMark = 0x00;
        // The end byte is fed at most once, after all packed bytes are used.
        bool endFed = false;
        // Writing and checksumming run on a second thread, beside the decoding.
        WritePipe pipe(kOutputBuffer, 3, dispatch);
        // A fresh buffer is taken after each Give, so decoding goes on while the given buffer is
        // dispatched.
        std::uint8_t* buffer = pipe.Take();
        decoder.next_out = buffer;
        decoder.avail_out = kOutputBuffer;
        while (!extraction_.Stopped()) {
            // New input is read only when the decoder has used all of the last.
            if (decoder.avail_in == 0) {
                if (consumed < unit.packSize) {
                    const size_t size =
                        static_cast<size_t>(std::min<std::uint64_t>(kInputBuffer, unit.packSize - consumed));
                    if (!ReadAt(fd_, input.get(), size, unit.packOffset + consumed)) {
                        damaged = true;
                        break;
                    }
                    consumed += size;
                    decoder.next_in = input.get();
                    decoder.avail_in = size;
                } else if (!unit.holdsEnd && !endFed) {
                    // A block inside the stream has no end mark of its own.
                    decoder.next_in = &kEndMark;
                    decoder.avail_in = 1;
                    endFed = true;
                }
            }
            const lzma_ret result = ::lzma_code(&decoder, LZMA_RUN);
            const size_t ready = kOutputBuffer - decoder.avail_out;
            if (result != LZMA_OK && result != LZMA_STREAM_END) {
                damaged = true;
                break;
            }
            // Output is handed on only when the buffer is full or the stream has ended, so
            // dispatch mostly sees runs of kOutputBuffer bytes.
            if (ready > 0 && (decoder.avail_out == 0 || result == LZMA_STREAM_END)) {
                // More output than the unit declares means its block boundaries were wrong.
                if (produced + ready > unit.unpackSize) {
                    damaged = true;
                    break;
                }
                pipe.Give(buffer, ready, unit.unpackOffset + produced);
                produced += ready;
                extraction_.done.fetch_add(ready, std::memory_order_relaxed);
                buffer = pipe.Take();
                decoder.next_out = buffer;
                decoder.avail_out = kOutputBuffer;
            }
            // Input used up without an end mark makes liblzma answer LZMA_BUF_ERROR.
            if (result == LZMA_STREAM_END) break;
        }
        ::lzma_end(&decoder);
        // Comes before out is closed below, since the pipe's thread runs dispatch, which uses out.
        pipe.Finish();
    }
    if (out >= 0) ::close(out);
    // A stop is not reported as a data error; ending short of unpackSize is.
    if (!extraction_.Stopped() && (damaged || produced != unit.unpackSize))
        extraction_.Error("Data Error", firstName());
}

// Checks each file's checksum from the slices the threads made, gives files
// their stored mode and time, and makes the links.
void SevenZipJob::Finish() {
    // Sorted by stream, then offset, so each stream's slices follow in order whichever thread made
    // them.
    std::sort(slices_.begin(), slices_.end(), [](const Slice& a, const Slice& b) {
        return a.stream != b.stream ? a.stream < b.stream : a.offset < b.offset;
    });
    FolderCursor cursor(extraction_.folder);
    size_t next = 0;
    for (std::uint64_t s = 0; s < archive_.streams.size(); ++s) {
        std::uint32_t crc = 0;
        std::uint64_t covered = 0;
        // Slices are joined only while they follow on from offset 0 with no gap: crc32_combine(crc
        // of the first a bytes, crc of the next b bytes, b) gives the crc of all a + b bytes. A
        // gap leaves covered short of the stream size.
        for (; next < slices_.size() && slices_[next].stream == s; ++next) {
            if (slices_[next].offset != covered) break;
            crc = static_cast<std::uint32_t>(
                ::crc32_combine(crc, slices_[next].crc, static_cast<z_off_t>(slices_[next].size)));
            covered += slices_[next].size;
        }
        while (next < slices_.size() && slices_[next].stream == s) ++next;
        StreamOutput& output = outputs_[s];
        if (output.target == Target::Skip || output.failed) continue;
        const SevenZipStream& stream = archive_.streams[s];
        const SevenZipFile& file = archive_.files[output.file];
        if (covered != stream.size) continue;  // its unit reported the damage
        if (stream.crcDefined && crc != stream.crc) {
            extraction_.Error("CRC Failed", file.name);
            continue;
        }
        if (output.target == Target::Link) {
            bool refused = false;
            if (!extraction_.folder.MakeSymlink(cursor, output.path, linkTargets_[s], refused,
                                                extraction_.command.overwrite))
                extraction_.Error(refused ? "Link leaves the output folder"
                                          : std::string("Can not create link : ") + std::strerror(errno),
                                  file.name);
            continue;
        }
        // Times are set by path after all writing has ended, so no later write changes them.
        extraction_.folder.SetFileTimes(cursor, output.path, TimesOf(file));
        extraction_.files.fetch_add(1);
    }
}

void SevenZipJob::Run() {
    Prepare();
    // The costliest units first, so that no thread is left with a long one at the end.
    std::vector<size_t> order(units_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // stable_sort keeps units of equal cost in planning order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return units_[a].cost > units_[b].cost; });
    std::uint64_t total = 0;
    for (const Unit& unit : units_) total += unit.unpackSize;
    extraction_.total = total ? total : 1;
    extraction_.done = 0;

    // Each thread pulls the next index from this counter, so a faster thread takes more units.
    std::atomic<size_t> next{0};
    // No more threads than units.
    const int threads = static_cast<int>(std::min<size_t>(static_cast<size_t>(extraction_.threads), units_.size()));
    RunOnThreads(threads, [&](int) {
        std::vector<Slice> slices;
        // No new unit is taken once extraction is stopped; a unit in progress checks Stopped
        // itself.
        for (size_t i; !extraction_.Stopped() && (i = next.fetch_add(1)) < order.size();)
            Decode(units_[order[i]], slices);
        // Each thread merges its slices once, after its last unit, so the lock is taken once per
        // thread.
        MutexLock lock(mutex_);
        slices_.insert(slices_.end(), slices.begin(), slices.end());
    });
    // After a stop the slices are incomplete, so nothing is verified, timed or linked.
    if (!extraction_.Stopped()) Finish();
}

}  // namespace

// Returns true once Run has been called, whatever errors it reported, and false when the archive
// is not read as a supported 7z or Plan refuses it; nothing is written in that case.
bool ExtractSevenZipInParallel(Extraction& extraction, const NameFilter& filter) {
    // ReadAt takes an explicit offset, so this one descriptor is shared by all decoding threads.
    const int fd = ::open(extraction.command.archive.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    SevenZipArchive archive;
    bool taken = false;
    if (ReadSevenZipArchive(fd, archive) == SevenZipRead::Ok) {
        SevenZipJob job(extraction, filter, fd, archive);
        if (job.Plan()) {
            job.Run();
            taken = true;
        }
    }
    ::close(fd);
    return taken;
}

}  // namespace archiver
