// The work of a 7z extraction, cut into units that decode on their own: the
// LZMA2 blocks of each folder (joined into runs of a useful size), each
// handed on as soon as its start is found, and stored folders in slices.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "common/checked_array.h"
#include "sevenzip/header.h"

namespace archiver {

struct SevenZipUnit {
    enum class Kind : std::uint8_t {
        Copy,        // a slice of a stored folder's bytes, as they lie in the file
        Lzma2,       // a block of an LZMA2 stream, up to where the next begins
        Sequential,  // a whole folder that decodes only from its start (see sequential_decoder.h)
        X86Lzma2,    // as Lzma2, in a folder of several blocks whose output runs through the x86 filter
    };
    std::uint64_t folder;
    std::uint64_t packOffset;    // in the archive file
    std::uint64_t packSize;      // Copy: its size; Lzma2: at most this, to the folder's end
    std::uint64_t unpackOffset;  // in the folder's unpacked stream
    std::uint64_t unpackSize;    // as packSize
    std::uint64_t minimum;       // Lzma2: where the next block begins (BeginsBlock)
    Kind kind;
    std::uint64_t edge = 0;  // X86Lzma2: where it meets the block before (X86BlockEdges)
};

enum class SevenZipPlan {
    Ok,
    OtherMethods,  // a folder uses coders this library does not decode
    Damaged,       // a folder's data contradicts the header
    Stopped,
};

// Finds the units of an archive's folders while other threads already decode
// the first ones.
class SevenZipPlanner {
public:
    SevenZipPlanner(int fd, const SevenZipArchive& archive) : fd_(fd), archive_(archive) {}

    // Looks at every folder's coders and sizes: Ok, OtherMethods or Damaged.
    [[nodiscard]] SevenZipPlan Prepare();
    // What Prepare found: more units than this never come, whatever the
    // archive holds (apart from one per folder, a fixed number at most), no
    // unit needs a larger LZMA2 dictionary than this, and no whole folder
    // decoded sequentially more memory than this.
    std::uint64_t MostUnits() const { return mostUnits_; }
    std::uint64_t Dictionary() const { return dictionary_; }
    std::uint64_t SequentialMemory() const { return sequentialMemory_; }
    // How many edges between blocks of x86-filtered folders there may be.
    std::uint64_t X86Edges() const { return x86Edges_; }

    // Hands every unit to `found`: the costliest folders first, each
    // folder's units in order. Stopped once `stop` is set or `found` answers
    // false.
    [[nodiscard]] SevenZipPlan Run(const std::function<bool(const SevenZipUnit&)>& found,
                                   const std::atomic<bool>& stop);

private:
    SevenZipPlan RunCopy(std::uint64_t folder, const std::function<bool(const SevenZipUnit&)>& found);
    SevenZipPlan RunLzma2(std::uint64_t folder, const std::function<bool(const SevenZipUnit&)>& found,
                          const std::atomic<bool>& stop);
    SevenZipPlan RunX86Lzma2(std::uint64_t folder, std::uint64_t firstEdge,
                             const std::function<bool(const SevenZipUnit&)>& found, const std::atomic<bool>& stop);
    // The most units one LZMA2 folder gives.
    std::uint64_t UnitsPerFolder() const;
    std::uint64_t UnitsOf(const SevenZipFolder& folder) const;

    const int fd_;
    const SevenZipArchive& archive_;
    CheckedArray<std::uint64_t> order_;  // the folders with data, the costliest first
    std::uint64_t lzma2Folders_ = 0;
    std::uint64_t x86Edges_ = 0;
    std::uint64_t mostUnits_ = 0;
    std::uint64_t dictionary_ = 0;
    std::uint64_t sequentialMemory_ = 0;
};

}  // namespace archiver
