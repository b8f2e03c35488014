#include "sevenzip/worker.h"

#include <sched.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/positioned_io.h"
#include "sevenzip/sequential_decoder.h"

namespace archiver {
namespace {

constexpr size_t kInputBuffer = 256u << 10;  // the block decoder's, for reading chunks
// Decoded output goes to the pipe in pieces this big, so that the cancel
// flag is looked at after every few milliseconds of decoding.
constexpr size_t kPipeBuffer = 512u << 10;
constexpr int kPipeBuffers = 4;

// 100 ns steps from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kFileTimeToUnix = 116444736000000000ull;

std::uint32_t Crc(std::uint32_t crc, const std::uint8_t* data, std::uint64_t size) {
    return static_cast<std::uint32_t>(::crc32_z(crc, data, static_cast<size_t>(size)));
}

}  // namespace

StoredTimes SevenZipTimes(const SevenZipFile& file) {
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

LinkTarget* SevenZipShared::LinkOf(std::uint64_t stream) {
    LinkTarget* found = std::lower_bound(links.begin(), links.end(), stream,
                                         [](const LinkTarget& link, std::uint64_t s) { return link.stream < s; });
    return found != links.end() && found->stream == stream ? found : nullptr;
}

std::uint64_t SevenZipWorker::Memory(std::uint64_t dictionary, std::uint64_t sequential) {
    const std::uint64_t lzma2 = dictionary ? Lzma2ChunkDecoder::RingSize(dictionary) + kInputBuffer : 0;
    return std::max(lzma2, sequential) + std::uint64_t{kPipeBuffer} * kPipeBuffers;
}

SevenZipWorker::SevenZipWorker(SevenZipShared& shared)
    : shared_(shared),
      extraction_(shared.extraction),
      cursor_(shared.extraction.folder),
      pipe_(kPipeBuffer, kPipeBuffers,
            [this](const std::uint8_t* data, std::uint64_t size, std::uint64_t at, std::uint64_t folder) {
                Write(data, size, at, folder);
            }) {
    ready_ = pipe_.Ok();
}

SevenZipWorker::~SevenZipWorker() { Finish(); }

void SevenZipWorker::Finish() {
    pipe_.Finish();
    CloseFile();
    CloseSlice();
}

// Whether any stream the unit touches is wanted: a unit nothing is taken
// from need not be decoded at all.
// The streams of the unit's folder, from the first the unit touches.
std::uint64_t SevenZipWorker::FirstStreamOf(const SevenZipUnit& unit) const {
    const SevenZipStream* streams = shared_.archive.streams.data();
    const std::uint64_t begin = shared_.folderFirstStream[unit.folder],
                        end = shared_.folderFirstStream[unit.folder + 1];
    return static_cast<std::uint64_t>(std::upper_bound(streams + begin, streams + end, unit.unpackOffset,
                                                       [](std::uint64_t at, const SevenZipStream& stream) {
                                                           return at < stream.offset + stream.size;
                                                       }) -
                                      streams);
}

// Whether any stream the unit touches is wanted: a unit nothing is taken
// from need not be decoded at all.
// The blocks of an x86-filtered folder depend on each other at their edges:
// they are all decoded when any of the folder is wanted.
bool SevenZipWorker::Wanted(const SevenZipUnit& unit) const {
    if (unit.kind == SevenZipUnit::Kind::X86Lzma2)
        return Wanted(
            {unit.folder, 0, 0, 0, shared_.archive.folders[unit.folder].unpackSize, 0, SevenZipUnit::Kind::Sequential});
    const std::uint64_t end = unit.unpackOffset + unit.unpackSize;
    for (std::uint64_t s = FirstStreamOf(unit); s < shared_.folderFirstStream[unit.folder + 1]; ++s) {
        const SevenZipStream& stream = shared_.archive.streams[s];
        if (stream.offset >= end) break;
        if (stream.size > 0 && shared_.outputs[s].target != StreamTarget::Skip) return true;
    }
    return false;
}

void SevenZipWorker::Decode(const SevenZipUnit& unit) {
    if (!Wanted(unit)) {
        // A block's size is known only once it is decoded: it counts as done at the end.
        if (unit.kind == SevenZipUnit::Kind::Copy)
            extraction_.done.fetch_add(unit.unpackSize, std::memory_order_relaxed);
        return;
    }
    std::uint64_t produced = 0;
    outOfMemory_ = false;
    bool whole = false;
    switch (unit.kind) {
        case SevenZipUnit::Kind::Copy:
            whole = DecodeCopy(unit, produced);
            break;
        case SevenZipUnit::Kind::Lzma2:
            whole = DecodeLzma2(unit, produced);
            break;
        case SevenZipUnit::Kind::Sequential:
            whole = DecodeSequential(unit, produced);
            break;
        case SevenZipUnit::Kind::X86Lzma2:
            whole = DecodeX86Lzma2(unit);
            break;
    }
    if (extraction_.Stopped() || whole) return;
    if (outOfMemory_) {
        extraction_.Error("Can not allocate memory");
        return;
    }
    // The unit's first stream names the damage.
    const std::uint64_t first = FirstStreamOf(unit);
    extraction_.Error("Data Error",
                      first < shared_.folderFirstStream[unit.folder + 1] ? shared_.NameOfStream(first) : std::string());
}

// Hands a filled buffer to the pipe, as the next run of the unit's output.
void SevenZipWorker::Deliver(std::uint8_t* buffer, size_t size, const SevenZipUnit& unit, std::uint64_t& produced) {
    pipe_.Give(buffer, size, unit.unpackOffset + produced, unit.folder);
    produced += size;
    extraction_.done.fetch_add(size, std::memory_order_relaxed);
}

// A stored folder: its bytes are read straight into the pipe's buffers.
bool SevenZipWorker::DecodeCopy(const SevenZipUnit& unit, std::uint64_t& produced) {
    while (produced < unit.unpackSize && !extraction_.Stopped()) {
        const size_t size = static_cast<size_t>(std::min<std::uint64_t>(kPipeBuffer, unit.unpackSize - produced));
        std::uint8_t* buffer = pipe_.Take();
        if (!ReadAt(shared_.archiveFd, buffer, size, unit.packOffset + produced)) {
            pipe_.Return(buffer);
            return false;
        }
        Deliver(buffer, size, unit, produced);
    }
    return produced == unit.unpackSize;
}

// A block's output, handed to the pipe a buffer at a time.
class SevenZipWorker::PipeOutput final : public BlockOutput {
public:
    PipeOutput(SevenZipWorker& worker, const SevenZipUnit& unit, std::uint64_t& produced)
        : worker_(worker), unit_(unit), produced_(produced) {}

    std::uint8_t* Room(size_t& room) override {
        if (!buffer_) buffer_ = worker_.pipe_.Take();
        room = kPipeBuffer - filled_;
        return buffer_ + filled_;
    }
    void Filled(size_t size) override {
        filled_ += size;
        if (filled_ == kPipeBuffer) Hand();
    }
    // Hands on what is left.
    void Finish() {
        if (filled_ > 0)
            Hand();
        else if (buffer_)
            worker_.pipe_.Return(buffer_);
        buffer_ = nullptr;
    }

private:
    void Hand() {
        worker_.Deliver(buffer_, filled_, unit_, produced_);
        buffer_ = nullptr;
        filled_ = 0;
    }

    SevenZipWorker& worker_;
    const SevenZipUnit& unit_;
    std::uint64_t& produced_;
    std::uint8_t* buffer_ = nullptr;
    size_t filled_ = 0;
};

bool SevenZipWorker::DecodeLzma2(const SevenZipUnit& unit, std::uint64_t& produced) {
    if (!decoder_.Allocate(shared_.dictionary)) {
        outOfMemory_ = true;
        return false;
    }
    PipeOutput output(*this, unit, produced);
    std::uint64_t unpacked = 0;
    const Lzma2BlockDecoder::Block block{shared_.archiveFd, unit.packOffset, unit.packSize, unit.minimum,
                                         unit.unpackSize};
    const Lzma2BlockDecoder::Result result = decoder_.Decode(block, output, unpacked, extraction_.cancelled);
    output.Finish();
    return result == Lzma2BlockDecoder::Result::Whole && produced == unpacked;
}

// A whole folder on this thread, with liblzma's decoders (and BCJ2's): the
// LZMA2 dictionary is given back meanwhile, so that the thread never holds
// both.
bool SevenZipWorker::DecodeSequential(const SevenZipUnit& unit, std::uint64_t& produced) {
    decoder_.Release();
    PipeOutput output(*this, unit, produced);
    std::uint64_t decoded = 0;
    const SequentialResult result =
        DecodeSequentially(shared_.archiveFd, shared_.archive, unit.folder, output, decoded, extraction_.cancelled);
    output.Finish();
    outOfMemory_ = result == SequentialResult::NoMemory;
    return result == SequentialResult::Whole && produced == unit.unpackSize;
}

// Runs on the pipe's thread: the output at `at` of the folder's unpacked
// stream goes to the streams it covers.
void SevenZipWorker::Write(const std::uint8_t* data, std::uint64_t size, std::uint64_t at, std::uint64_t folder) {
    if (extraction_.Stopped()) return;
    const SevenZipStream* streams = shared_.archive.streams.data();
    const std::uint64_t end = shared_.folderFirstStream[folder + 1];
    for (std::uint64_t s = FirstStreamOf({folder, 0, 0, at, 0, 0, SevenZipUnit::Kind::Copy}); size > 0 && s < end;
         ++s) {
        const SevenZipStream& stream = streams[s];
        const std::uint64_t inside = at - stream.offset;
        const std::uint64_t take = std::min(size, stream.size - inside);
        StreamOutput& output = shared_.outputs[s];
        if (output.target == StreamTarget::Link) {
            if (LinkTarget* link = shared_.LinkOf(s)) std::memcpy(link->target.data() + inside, data, take);
        } else if (output.target == StreamTarget::File) {
            WriteToFile(s, data, take, inside);
        }
        if (output.target != StreamTarget::Skip) AddToSlice(s, data, take, inside);
        data += take;
        at += take;
        size -= take;
    }
}

void SevenZipWorker::WriteToFile(std::uint64_t s, const std::uint8_t* data, std::uint64_t size, std::uint64_t inside) {
    StreamOutput& output = shared_.outputs[s];
    if (openStream_ != s) OpenFile(s);
    const FileState state = output.state.load(std::memory_order_acquire);
    if (state == FileState::Created) {
        if (out_ >= 0 && WriteAt(out_, data, static_cast<size_t>(size), inside)) {
            extraction_.written.fetch_add(size, std::memory_order_relaxed);
        } else {
            if (out_ >= 0) outError_ = errno;
            FileState expected = FileState::Created;
            if (output.state.compare_exchange_strong(expected, FileState::Failed))
                extraction_.Error(std::string("Write error : ") + std::strerror(outError_), shared_.NameOfStream(s));
        }
    }
    // The last bytes of a file give it its stored mode and time: nothing
    // writes into it afterwards.
    if (output.unwritten.fetch_sub(size) == size && out_ >= 0 && openStream_ == s &&
        output.state.load(std::memory_order_acquire) == FileState::Created)
        ApplyStoredTimes(out_, SevenZipTimes(shared_.archive.files[output.file]));
}

// The file of a stream, made by the first thread that has data for it and
// opened by the others.
void SevenZipWorker::OpenFile(std::uint64_t s) {
    CloseFile();
    openStream_ = s;
    StreamOutput& output = shared_.outputs[s];
    const std::string name(shared_.archive.Name(shared_.archive.files[output.file]));
    EntryPath path;
    (void)SplitEntryName(name, true, path);
    FileState state = FileState::Waiting;
    if (output.state.compare_exchange_strong(state, FileState::Creating)) {
        out_ = CreateFile(s, path, name);
        extraction_.SetCurrentItem(path.Text());
        return;
    }
    while ((state = output.state.load(std::memory_order_acquire)) == FileState::Creating) ::sched_yield();
    if (state != FileState::Created) return;
    if (!shared_.renamed.empty() && !shared_.renamed[s].empty()) (void)SplitEntryName(shared_.renamed[s], false, path);
    out_ = extraction_.folder.OpenFile(cursor_, path);
    outError_ = out_ < 0 ? errno : 0;
}

int SevenZipWorker::CreateFile(std::uint64_t s, EntryPath& path, const std::string& name) {
    StreamOutput& output = shared_.outputs[s];
    const std::string wanted = path.Text();
    const int fd = extraction_.folder.CreateFile(cursor_, path, shared_.overwrite);
    if (fd == OutputFolder::kSkipped) {
        output.state.store(FileState::LeftAlone, std::memory_order_release);
        return -1;
    }
    if (fd < 0) {
        outError_ = errno;
        extraction_.Error(std::string("Can not open output file : ") + std::strerror(outError_), name);
        output.state.store(FileState::Failed, std::memory_order_release);
        return -1;
    }
    if (!shared_.renamed.empty() && path.Text() != wanted) shared_.renamed[s] = path.Text();
    output.state.store(FileState::Created, std::memory_order_release);
    return fd;
}

// Runs of one stream that follow on from each other are checksummed as one.
void SevenZipWorker::AddToSlice(std::uint64_t s, const std::uint8_t* data, std::uint64_t size, std::uint64_t inside) {
    if (sliceOpen_ && slice_.stream == s && slice_.offset + slice_.size == inside) {
        slice_.crc = Crc(slice_.crc, data, size);
        slice_.size += size;
        return;
    }
    CloseSlice();
    slice_ = {s, inside, size, Crc(0, data, size)};
    sliceOpen_ = true;
}

void SevenZipWorker::CloseSlice() {
    if (!sliceOpen_) return;
    sliceOpen_ = false;
    const size_t index = shared_.sliceCount.fetch_add(1);
    if (index < shared_.slices.size()) shared_.slices[index] = slice_;
}

void SevenZipWorker::CloseFile() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
    openStream_ = UINT64_MAX;
}

}  // namespace archiver
