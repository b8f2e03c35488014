#include "sevenzip/units.h"

#include <algorithm>

#include "codecs/lzma/liblzma_decoding.h"
#include "codecs/lzma/lzma2_block_walk.h"
#include "sevenzip/sequential_decoder.h"

namespace archiver {
namespace {

constexpr std::uint64_t kMinimumUnit = 2u << 20;  // smaller blocks are joined
constexpr std::uint64_t kStoredSlice = 4u << 20;  // stored folders are cut into slices this big
// More units than this give no more work to do at once: the folders' blocks
// are joined into as many at most, however many the archive claims.
constexpr std::uint64_t kMaxUnits = 1u << 16;

enum class FolderKind { Empty, Copy, Lzma2, X86Lzma2, Sequential, Other };

bool IsLzma2(const SevenZipCoder& coder) {
    return IsLzma2Coder(coder) && coder.propertiesKept && coder.propertiesSize == 1;
}

FolderKind KindOf(const SevenZipFolder& folder) {
    if (folder.unpackSize == 0) return FolderKind::Empty;
    const SevenZipCoder& coder = folder.coder;
    // Its blocks decode on several threads when there are several, as a
    // plain LZMA2 folder's; a folder of one block decodes sequentially.
    if (folder.chain == SevenZipChain::X86 && IsLzma2(coder)) return FolderKind::X86Lzma2;
    if (DecodesSequentially(folder)) return FolderKind::Sequential;
    if (folder.chain != SevenZipChain::Single) return FolderKind::Other;
    if (IsCopyCoder(coder)) return FolderKind::Copy;
    if (IsLzma2(coder)) return FolderKind::Lzma2;
    return FolderKind::Other;
}

std::uint64_t DividedUp(std::uint64_t size, std::uint64_t by) { return size / by + (size % by != 0); }

// Decoding is slow, copying stored bytes fast. A folder that decodes only
// from its start is one long piece of work: such folders start first, the
// largest first, so that they do not end last.
std::uint64_t CostOf(const SevenZipFolder& folder) {
    switch (KindOf(folder)) {
        case FolderKind::Copy:
            return folder.unpackSize / 16;
        case FolderKind::Sequential:
        case FolderKind::X86Lzma2: {
            constexpr std::uint64_t kBeforeOthers = std::uint64_t{1} << 63;
            return kBeforeOthers | std::min(folder.unpackSize, kBeforeOthers - 1);
        }
        default:
            return folder.unpackSize;
    }
}

}  // namespace

SevenZipPlan SevenZipPlanner::Prepare() {
    std::uint64_t withData = 0;
    for (const SevenZipFolder& folder : archive_.folders) {
        switch (KindOf(folder)) {
            case FolderKind::Empty:
                break;
            case FolderKind::Copy:
                if (folder.packSize < folder.unpackSize) return SevenZipPlan::Damaged;
                mostUnits_ += DividedUp(folder.unpackSize, kStoredSlice);
                ++withData;
                break;
            case FolderKind::Sequential:
                if (!CoderDictionary(folder.coder, folder.unpackSize)) return SevenZipPlan::Damaged;
                sequentialMemory_ = std::max(sequentialMemory_, archiver::SequentialMemory(archive_, folder));
                ++mostUnits_;
                ++withData;
                break;
            case FolderKind::X86Lzma2:
                // Decoded sequentially when it has one block only.
                sequentialMemory_ = std::max(sequentialMemory_, archiver::SequentialMemory(archive_, folder));
                [[fallthrough]];
            case FolderKind::Lzma2: {
                const std::uint64_t dictionary = Lzma2DictionarySize(folder.coder.properties[0]);
                if (!dictionary) return SevenZipPlan::Damaged;
                // A block starts with an empty dictionary: it never reaches further back than itself.
                dictionary_ = std::max(dictionary_, std::min(dictionary, folder.unpackSize));
                ++lzma2Folders_;
                ++withData;
                break;
            }
            case FolderKind::Other:
                return SevenZipPlan::OtherMethods;
        }
    }
    // Each folder's units hold its unpacked size divided by its share of
    // kMaxUnits at least, and one more may be short.
    mostUnits_ += lzma2Folders_ * UnitsPerFolder();
    for (const SevenZipFolder& folder : archive_.folders)
        if (KindOf(folder) == FolderKind::X86Lzma2) x86Edges_ += UnitsOf(folder) + 1;
    if (!order_.Allocate(withData)) return SevenZipPlan::Damaged;
    size_t next = 0;
    for (std::uint64_t f = 0; f < archive_.folders.size(); ++f)
        if (KindOf(archive_.folders[f]) != FolderKind::Empty) order_[next++] = f;
    std::stable_sort(order_.begin(), order_.end(), [&](std::uint64_t a, std::uint64_t b) {
        return CostOf(archive_.folders[a]) > CostOf(archive_.folders[b]);
    });
    return SevenZipPlan::Ok;
}

std::uint64_t SevenZipPlanner::UnitsPerFolder() const {
    return std::max<std::uint64_t>(1, kMaxUnits / std::max<std::uint64_t>(1, lzma2Folders_)) + 1;
}

// Every block but the last holds kMinimumUnit at least.
std::uint64_t SevenZipPlanner::UnitsOf(const SevenZipFolder& folder) const {
    return std::min(UnitsPerFolder(), folder.unpackSize / kMinimumUnit + 1);
}

SevenZipPlan SevenZipPlanner::RunCopy(std::uint64_t index, const std::function<bool(const SevenZipUnit&)>& found) {
    const SevenZipFolder& folder = archive_.folders[index];
    for (std::uint64_t at = 0; at < folder.unpackSize; at += kStoredSlice) {
        const std::uint64_t size = std::min(kStoredSlice, folder.unpackSize - at);
        if (!found({index, folder.packOffset + at, size, at, size, 0, SevenZipUnit::Kind::Copy}))
            return SevenZipPlan::Stopped;
    }
    return SevenZipPlan::Ok;
}

SevenZipPlan SevenZipPlanner::RunLzma2(std::uint64_t index, const std::function<bool(const SevenZipUnit&)>& found,
                                       const std::atomic<bool>& stop) {
    const SevenZipFolder& folder = archive_.folders[index];
    const std::uint64_t share = std::max<std::uint64_t>(1, kMaxUnits / std::max<std::uint64_t>(1, lzma2Folders_));
    const std::uint64_t minimum = std::max(kMinimumUnit, DividedUp(folder.unpackSize, share));
    const auto unit = [&](const Lzma2BlockStart& block) {
        return found({index, folder.packOffset + block.packOffset, folder.packSize - block.packOffset,
                      block.unpackOffset, folder.unpackSize - block.unpackOffset, minimum, SevenZipUnit::Kind::Lzma2});
    };
    switch (FindLzma2Blocks(fd_, folder.packOffset, folder.packSize, folder.unpackSize, minimum, unit, stop)) {
        case Lzma2Walk::Ok:
            return SevenZipPlan::Ok;
        case Lzma2Walk::Damaged:
            return SevenZipPlan::Damaged;
        case Lzma2Walk::Stopped:
            return SevenZipPlan::Stopped;
    }
    return SevenZipPlan::Damaged;
}

// An x86-filtered folder's first block is held back until a second is
// found: a folder of one block decodes sequentially, with the filter on a
// thread of its own.
SevenZipPlan SevenZipPlanner::RunX86Lzma2(std::uint64_t index, std::uint64_t firstEdge,
                                          const std::function<bool(const SevenZipUnit&)>& found,
                                          const std::atomic<bool>& stop) {
    const SevenZipFolder& folder = archive_.folders[index];
    SevenZipUnit first{};
    std::uint64_t blocks = 0;
    bool refused = false;
    const SevenZipPlan planned = RunLzma2(
        index,
        [&](const SevenZipUnit& unit) {
            if (blocks >= UnitsOf(folder)) {
                refused = true;
                return false;
            }
            SevenZipUnit block = unit;
            block.kind = SevenZipUnit::Kind::X86Lzma2;
            block.edge = firstEdge + blocks;
            if (blocks++ == 0) {
                first = block;
                return true;
            }
            return (blocks > 2 || found(first)) && found(block);
        },
        stop);
    if (refused) return SevenZipPlan::Damaged;
    if (planned != SevenZipPlan::Ok || blocks != 1) return planned;
    return found({index, folder.packOffset, folder.packSize, 0, folder.unpackSize, 0, SevenZipUnit::Kind::Sequential})
               ? SevenZipPlan::Ok
               : SevenZipPlan::Stopped;
}

SevenZipPlan SevenZipPlanner::Run(const std::function<bool(const SevenZipUnit&)>& found,
                                  const std::atomic<bool>& stop) {
    std::uint64_t x86Edges = 0;
    for (const std::uint64_t index : order_) {
        const SevenZipFolder& folder = archive_.folders[index];
        SevenZipPlan planned = SevenZipPlan::Ok;
        switch (KindOf(folder)) {
            case FolderKind::X86Lzma2:
                planned = RunX86Lzma2(index, x86Edges, found, stop);
                x86Edges += UnitsOf(folder) + 1;
                break;
            case FolderKind::Copy:
                planned = RunCopy(index, found);
                break;
            case FolderKind::Sequential:
                if (!found({index, folder.packOffset, folder.packSize, 0, folder.unpackSize, 0,
                            SevenZipUnit::Kind::Sequential}))
                    planned = SevenZipPlan::Stopped;
                break;
            default:
                planned = RunLzma2(index, found, stop);
                break;
        }
        if (planned != SevenZipPlan::Ok) return planned;
    }
    return SevenZipPlan::Ok;
}

}  // namespace archiver
