// The work of a 7z extraction, cut into units that decode on their own: the
// LZMA2 blocks of each folder (joined into runs of a useful size) and stored
// folders in slices.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "checked_array.h"
#include "sevenzip_header.h"

namespace archiver {

struct SevenZipUnit {
    enum class Kind : std::uint8_t {
        Copy,          // a stored folder's bytes, as they lie in the file
        StoredChunks,  // LZMA2 chunks that all store their data
        Lzma2,         // LZMA2 chunks to decode
    };
    std::uint64_t folder;
    std::uint64_t packOffset, packSize;  // in the archive file
    std::uint64_t unpackOffset, unpackSize;
    Kind kind;
    bool holdsEnd;  // the stream's end mark is part of it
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
    // archive holds (apart from one per folder, a fixed number at most), and
    // no unit needs a larger LZMA2 dictionary than this.
    std::uint64_t MostUnits() const { return mostUnits_; }
    std::uint64_t Dictionary() const { return dictionary_; }

    // Hands every unit to `found`: the costliest folders first, each
    // folder's units in order. Stopped once `stop` is set or `found` answers
    // false.
    [[nodiscard]] SevenZipPlan Run(const std::function<bool(const SevenZipUnit&)>& found,
                                   const std::atomic<bool>& stop);

private:
    SevenZipPlan RunCopy(std::uint64_t folder, const std::function<bool(const SevenZipUnit&)>& found);
    SevenZipPlan RunLzma2(std::uint64_t folder, const std::function<bool(const SevenZipUnit&)>& found,
                          const std::atomic<bool>& stop);

    const int fd_;
    const SevenZipArchive& archive_;
    CheckedArray<std::uint64_t> order_;  // the folders with data, the costliest first
    std::uint64_t lzma2Folders_ = 0;
    std::uint64_t mostUnits_ = 0;
    std::uint64_t dictionary_ = 0;
};

}  // namespace archiver
