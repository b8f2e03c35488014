// The archiver's 7z reader takes the header of a package from the network.
// Any file must be read or refused, without touching memory it does not
// own and without allocating in proportion to its claims (the sanitizer's
// allocator stops an absurd request); what it reads must hold together, and
// so must the work it is cut into and the names that replace each other.
// Small folders that decode only from their start (LZMA, the x86 filter,
// BCJ2's four streams) are decoded too: never more than they claim.
#include <atomic>
#include <cstdint>

#include "fuzz_check.h"
#include "memory_file.h"
#include "sevenzip/header.h"
#include "sevenzip/repeated_names.h"
#include "sevenzip/sequential_decoder.h"
#include "sevenzip/units.h"

using namespace archiver;

namespace {

// Sums that cannot wrap: a + b <= most.
bool FitsIn(std::uint64_t a, std::uint64_t b, std::uint64_t most) { return a <= most && b <= most - a; }

void CheckArchive(const SevenZipArchive& archive, std::uint64_t fileSize) {
    for (const SevenZipFolder& folder : archive.folders)
        FUZZ_CHECK(FitsIn(folder.packOffset, folder.packSize, fileSize));
    for (size_t s = 0; s < archive.streams.size(); ++s) {
        const SevenZipStream& stream = archive.streams[s];
        FUZZ_CHECK(stream.folder < archive.folders.size());
        FUZZ_CHECK(FitsIn(stream.offset, stream.size, archive.folders[stream.folder].unpackSize));
        if (s > 0) FUZZ_CHECK(archive.streams[s - 1].folder <= stream.folder);
    }
    size_t withStream = 0;
    for (const SevenZipFile& file : archive.files) {
        FUZZ_CHECK(FitsIn(file.nameOffset, file.nameSize, archive.names.size()));
        if (!file.hasStream) continue;
        FUZZ_CHECK(file.stream == withStream);
        ++withStream;
    }
    FUZZ_CHECK(withStream == archive.streams.size());
}

void CheckUnits(int fd, const SevenZipArchive& archive) {
    SevenZipPlanner planner(fd, archive);
    if (planner.Prepare() != SevenZipPlan::Ok) return;
    std::uint64_t units = 0;
    const std::atomic<bool> stop{false};
    (void)planner.Run(
        [&](const SevenZipUnit& unit) {
            FUZZ_CHECK(++units <= planner.MostUnits());
            FUZZ_CHECK(unit.folder < archive.folders.size());
            const SevenZipFolder& folder = archive.folders[unit.folder];
            // A block's sizes reach to its folder's end at most.
            FUZZ_CHECK(FitsIn(unit.unpackOffset, unit.unpackSize, folder.unpackSize));
            FUZZ_CHECK(unit.packOffset >= folder.packOffset);
            FUZZ_CHECK(FitsIn(unit.packOffset - folder.packOffset, unit.packSize, folder.packSize));
            // A block of a filtered folder meets the next at an edge of its own.
            if (unit.kind == SevenZipUnit::Kind::X86Lzma2) FUZZ_CHECK(unit.edge + 1 < planner.X86Edges());
            return true;
        },
        stop);
    CheckedArray<bool> superseded;
    bool repeated = false;
    FUZZ_CHECK(FindSupersededFiles(archive, false, superseded, repeated));
}

// Decoding larger folders shows nothing new.
constexpr std::uint64_t kMostDecoded = 1u << 20;

class Counted final : public BlockOutput {
public:
    std::uint8_t* Room(size_t& room) override {
        room = sizeof room_;
        return room_;
    }
    void Filled(size_t size) override { filled += size; }
    std::uint64_t filled = 0;

private:
    std::uint8_t room_[4096];
};

void CheckSequentialFolders(int fd, const SevenZipArchive& archive) {
    const std::atomic<bool> stop{false};
    for (std::uint64_t f = 0; f < archive.folders.size(); ++f) {
        const SevenZipFolder& folder = archive.folders[f];
        if (!DecodesSequentially(folder) || folder.unpackSize > kMostDecoded) continue;
        Counted output;
        std::uint64_t produced = 0;
        const SequentialResult result = DecodeSequentially(fd, archive, f, output, produced, stop);
        FUZZ_CHECK(produced == output.filled && produced <= folder.unpackSize);
        if (result == SequentialResult::Whole) FUZZ_CHECK(produced == folder.unpackSize);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const int fd = MemoryFile(data, size);
    SevenZipArchive archive;
    const std::atomic<bool> stop{false};
    if (ReadSevenZipArchive(fd, archive, stop) != SevenZipRead::Ok) {
        FUZZ_CHECK(archive.files.empty() && archive.streams.empty() && archive.folders.empty());
        return 0;
    }
    CheckArchive(archive, size);
    CheckUnits(fd, archive);
    CheckSequentialFolders(fd, archive);
    return 0;
}
