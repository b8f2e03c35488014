// One thread of a 7z extraction: it decodes the units it takes, one after the
// other, with a decoder, an input buffer and a write pipe that it keeps for
// the whole extraction, and hands each run of output to the files it belongs
// to.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "codecs/lzma/lzma2_block_decoder.h"
#include "common/checked_array.h"
#include "extraction/extraction.h"
#include "parallel/write_pipe.h"
#include "sevenzip/header.h"
#include "sevenzip/units.h"
#include "sevenzip/x86_block_edges.h"

namespace archiver {

enum class StreamTarget : std::uint8_t { Skip, File, Link };

// The mode and modification time a file keeps from the archive.
StoredTimes SevenZipTimes(const SevenZipFile& file);

// Where a file that has data stands: its first data creates it, on
// whichever thread that comes.
enum class FileState : std::uint8_t { Waiting, Creating, Created, LeftAlone, Failed };

// What becomes of one file's data.
struct StreamOutput {
    StreamTarget target = StreamTarget::Skip;
    std::atomic<FileState> state{FileState::Waiting};
    std::uint64_t file = 0;                   // the file in the archive's files that holds it
    std::atomic<std::uint64_t> unwritten{0};  // bytes not yet handed to the file
};

// A link's target, gathered from its data; links are made at the end.
struct LinkTarget {
    std::uint64_t stream = 0;
    std::string target;
};

// A checksum of a run of one stream's data, made by whichever thread wrote it.
struct StreamSlice {
    std::uint64_t stream, offset, size;
    std::uint32_t crc;
};

// What the threads of one extraction share.
struct SevenZipShared {
    Extraction& extraction;
    const SevenZipArchive& archive;
    const int archiveFd;
    CheckedArray<std::uint64_t> folderFirstStream;  // per folder, and one past the last
    CheckedArray<StreamOutput> outputs;             // per stream
    CheckedArray<LinkTarget> links;                 // by stream
    CheckedArray<StreamSlice> slices;
    std::atomic<size_t> sliceCount{0};
    X86BlockEdges x86Edges;
    std::uint64_t dictionary = 0;  // of every LZMA2 decoder: the largest any unit needs
    Overwrite overwrite = Overwrite::All;
    // With Overwrite::RenameNew, per stream: the path its file got when that
    // differs from its name, set before the file is marked created.
    CheckedArray<std::string> renamed;

    std::string NameOfStream(std::uint64_t stream) const {
        return std::string(archive.Name(archive.files[outputs[stream].file]));
    }
    LinkTarget* LinkOf(std::uint64_t stream);
};

class SevenZipWorker {
public:
    explicit SevenZipWorker(SevenZipShared& shared);
    ~SevenZipWorker();
    SevenZipWorker(const SevenZipWorker&) = delete;
    SevenZipWorker& operator=(const SevenZipWorker&) = delete;

    // False when its buffers could not be had.
    bool Ready() const { return ready_; }
    void Decode(const SevenZipUnit& unit);
    // Waits for the writing and passes on what is left.
    void Finish();

    // The memory one worker takes, with an LZMA2 decoder of this dictionary
    // size or a sequential decoder of this much memory (never both at once).
    static std::uint64_t Memory(std::uint64_t dictionary, std::uint64_t sequential);

private:
    class PipeOutput;
    class FilteredOutput;
    bool Wanted(const SevenZipUnit& unit) const;
    std::uint64_t FirstStreamOf(const SevenZipUnit& unit) const;
    bool DecodeCopy(const SevenZipUnit& unit, std::uint64_t& produced);
    bool DecodeLzma2(const SevenZipUnit& unit, std::uint64_t& produced);
    bool DecodeSequential(const SevenZipUnit& unit, std::uint64_t& produced);
    bool DecodeX86Lzma2(const SevenZipUnit& unit);
    void Give(const std::uint8_t* data, size_t size, std::uint64_t at, std::uint64_t folder);
    void Deliver(std::uint8_t* buffer, size_t size, const SevenZipUnit& unit, std::uint64_t& produced);
    // On the pipe's thread:
    void Write(const std::uint8_t* data, std::uint64_t size, std::uint64_t at, std::uint64_t folder);
    void WriteToFile(std::uint64_t stream, const std::uint8_t* data, std::uint64_t size, std::uint64_t inside);
    void AddToSlice(std::uint64_t stream, const std::uint8_t* data, std::uint64_t size, std::uint64_t inside);
    void CloseSlice();
    void OpenFile(std::uint64_t stream);
    int CreateFile(std::uint64_t stream, EntryPath& path, const std::string& name);
    void CloseFile();

    SevenZipShared& shared_;
    Extraction& extraction_;
    Lzma2BlockDecoder decoder_;  // its dictionary taken with the first LZMA2 unit
    bool ready_ = false;
    bool outOfMemory_ = false;  // the latest unit could not get its decoder's memory
    // The pipe's thread's own state: the file open for writing and the slice
    // being checksummed.
    FolderCursor cursor_;
    std::uint64_t openStream_ = UINT64_MAX;
    int out_ = -1;
    int outError_ = 0;
    bool sliceOpen_ = false;
    StreamSlice slice_{};
    WritePipe pipe_;  // last: its thread ends before the rest goes
};

}  // namespace archiver
