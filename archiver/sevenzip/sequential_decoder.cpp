#include "sevenzip/sequential_decoder.h"

#include <lzma.h>

#include <algorithm>
#include <cstring>

#include "codecs/filters/bcj2_decoder.h"
#include "codecs/filters/branch_filter.h"
#include "codecs/lzma/liblzma_decoding.h"
#include "codecs/lzma/lzma2_stream_decoder.h"
#include "codecs/lzma/lzma_stream_decoder.h"
#include "common/checked_array.h"
#include "common/positioned_io.h"
#include "parallel/prefetched_source.h"

namespace archiver {
namespace {

constexpr size_t kInputBuffer = 64u << 10;
// The decoded main stream handed to the BCJ2 filter at a time, and the
// branch filter's window.
constexpr size_t kStageBuffer = 64u << 10;
// liblzma's state beside an LZMA dictionary, at most.
constexpr std::uint64_t kLzmaState = 64u << 10;

// The most bytes LZMA (or LZMA2) can give for `packSize` bytes it reads: a
// literal or a match of at most 273 bytes takes a few of the range coder's
// decisions, and none costs less than about a 45th of a bit, so no byte read
// gives more than about 12,400 bytes. With room to spare: a dictionary
// larger than this is never reached, whatever the header claims.
std::uint64_t MostDecoded(std::uint64_t packSize) {
    constexpr unsigned kBits = 16;
    return packSize > (UINT64_MAX >> kBits) ? UINT64_MAX : packSize << kBits;
}

// One pack stream of the archive, read a buffer at a time.
class PackedInput final : public ByteSource {
public:
    PackedInput(int fd, std::uint64_t offset, std::uint64_t size) : fd_(fd), next_(offset), left_(size) {}
    [[nodiscard]] bool Allocate() { return buffer_.AllocateUnfilled(kInputBuffer); }

    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override {
        const size_t size = static_cast<size_t>(std::min<std::uint64_t>(left_, buffer_.size()));
        if (size == 0 || !ReadAt(fd_, buffer_.data(), size, next_)) return false;
        next_ += size;
        left_ -= size;
        begin = buffer_.data();
        end = begin + size;
        return true;
    }

private:
    int fd_;
    std::uint64_t next_, left_;
    CheckedArray<std::uint8_t> buffer_;
};

enum class Read { Data, End, Damaged };

// A coder's output, decoded by liblzma from its pack stream.
class CoderOutput {
public:
    CoderOutput(int fd, std::uint64_t offset, std::uint64_t size) : input_(fd, offset, size), packSize_(size) {}
    ~CoderOutput() { ::lzma_end(&stream_); }
    CoderOutput(const CoderOutput&) = delete;
    CoderOutput& operator=(const CoderOutput&) = delete;

    [[nodiscard]] SequentialResult Start(const SevenZipCoder& coder, std::uint64_t outSize, std::uint64_t reach) {
        if (!input_.Allocate()) return SequentialResult::NoMemory;
        switch (StartCoderDecoder(stream_, coder, outSize, std::min(reach, MostDecoded(packSize_)))) {
            case DecodeResult::Ok:
                return SequentialResult::Whole;
            case DecodeResult::NoMemory:
                return SequentialResult::NoMemory;
            default:
                return SequentialResult::Damaged;
        }
    }

    // Bytes decoded so far.
    std::uint64_t Produced() const { return stream_.total_out; }

    // Up to `size` bytes into `out` (`got` of them): Data while there may be
    // more, End once the stream has ended.
    Read Decode(std::uint8_t* out, size_t size, size_t& got) {
        got = 0;
        stream_.next_out = out;
        stream_.avail_out = size;
        while (stream_.avail_out > 0) {
            if (stream_.avail_in == 0 && !inputEnded_) {
                const std::uint8_t *begin = nullptr, *end = nullptr;
                if (input_.Next(begin, end)) {
                    stream_.next_in = begin;
                    stream_.avail_in = static_cast<size_t>(end - begin);
                } else {
                    inputEnded_ = true;
                }
            }
            const lzma_ret result = ::lzma_code(&stream_, inputEnded_ ? LZMA_FINISH : LZMA_RUN);
            got = size - stream_.avail_out;
            if (result == LZMA_STREAM_END) return Read::End;
            if (result != LZMA_OK) return Read::Damaged;
        }
        return Read::Data;
    }

private:
    PackedInput input_;
    std::uint64_t packSize_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    bool inputEnded_ = false;
};

// The filter takes no more than its own output's size from each of its
// inputs, which are decoded a few buffers ahead at most: a larger dictionary
// than that is never needed, whatever a stream claims.
std::uint64_t StagedReach(std::uint64_t filtered) {
    const std::uint64_t ahead = kStageBuffer + PrefetchedSource::Memory();
    return filtered > UINT64_MAX - ahead ? UINT64_MAX : filtered + ahead;
}

// A liblzma coder's output as a source, a buffer at a time.
class StagedOutput final : public ByteSource {
public:
    StagedOutput(int fd, std::uint64_t offset, std::uint64_t size) : coder_(fd, offset, size) {}
    [[nodiscard]] SequentialResult Start(const SevenZipCoder& coder, std::uint64_t outSize, std::uint64_t reach) {
        if (!buffer_.AllocateUnfilled(kStageBuffer)) return SequentialResult::NoMemory;
        outSize_ = outSize;
        return coder_.Start(coder, outSize, reach);
    }
    // True when the stream ended after as many bytes as the header says
    // (an LZMA2 stream's end mark says where it ends, whatever the header).
    bool EndedWhole() const { return ended_ && coder_.Produced() == outSize_; }

    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override {
        if (ended_) return false;
        size_t got = 0;
        const Read read = coder_.Decode(buffer_.data(), buffer_.size(), got);
        if (read == Read::Damaged) return false;
        ended_ = read == Read::End;
        begin = buffer_.data();
        end = begin + got;
        return got > 0;
    }

private:
    CoderOutput coder_;
    CheckedArray<std::uint8_t> buffer_;
    std::uint64_t outSize_ = 0;
    bool ended_ = false;
};

// The dictionary a coder needs for `outSize` bytes of output, of which no
// more than `reach` are asked for, read from `packSize` bytes.
std::uint64_t DictionaryOf(const SevenZipCoder& coder, std::uint64_t outSize, std::uint64_t reach,
                           std::uint64_t packSize) {
    return CoderDictionary(coder, std::min({outSize, reach, MostDecoded(packSize)}));
}

// The memory of a coder's decoder as a source.
std::uint64_t SourceMemory(const SevenZipCoder& coder, std::uint64_t outSize, std::uint64_t reach,
                           std::uint64_t packSize) {
    const std::uint64_t dictionary = DictionaryOf(coder, outSize, reach, packSize);
    if (IsLzma2Coder(coder)) return Lzma2Stream::Memory(dictionary);
    lzma::Properties properties;
    if (WideLzma(coder) && LzmaCoderProperties(coder, properties))
        return LzmaStream::Memory(dictionary, properties) + kInputBuffer;
    return dictionary + kLzmaState + kInputBuffer + kStageBuffer;
}

// A coder's output as a source: LZMA2 with this library's own decoder, LZMA
// with liblzma's, or with the own one where liblzma refuses its properties.
class CoderSource final : public ByteSource {
public:
    CoderSource(int fd, std::uint64_t offset, std::uint64_t size)
        : fd_(fd), offset_(offset), packSize_(size), packed_(fd, offset, size), liblzma_(fd, offset, size) {}
    [[nodiscard]] SequentialResult Start(const SevenZipCoder& coder, std::uint64_t outSize, std::uint64_t reach) {
        decoder_ = IsLzma2Coder(coder) ? Decoder::Lzma2 : WideLzma(coder) ? Decoder::WideLzma : Decoder::Liblzma;
        if (decoder_ == Decoder::Liblzma) return liblzma_.Start(coder, outSize, reach);
        const std::uint64_t dictionary = DictionaryOf(coder, outSize, reach, packSize_);
        if (!dictionary) return SequentialResult::Damaged;
        if (decoder_ == Decoder::Lzma2) {
            if (!lzma2_.Allocate(dictionary)) return SequentialResult::NoMemory;
            lzma2_.Begin(fd_, offset_, packSize_, outSize);
            return SequentialResult::Whole;
        }
        lzma::Properties properties;
        if (!LzmaCoderProperties(coder, properties)) return SequentialResult::Damaged;
        if (!packed_.Allocate() || !lzma_.Allocate(dictionary, properties)) return SequentialResult::NoMemory;
        lzma_.Begin(packed_, outSize);
        return SequentialResult::Whole;
    }
    bool EndedWhole() const {
        switch (decoder_) {
            case Decoder::Lzma2:
                return lzma2_.EndedWhole();
            case Decoder::WideLzma:
                return lzma_.EndedWhole();
            case Decoder::Liblzma:
                break;
        }
        return liblzma_.EndedWhole();
    }
    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override {
        switch (decoder_) {
            case Decoder::Lzma2:
                return lzma2_.Next(begin, end);
            case Decoder::WideLzma:
                return lzma_.Next(begin, end);
            case Decoder::Liblzma:
                break;
        }
        return liblzma_.Next(begin, end);
    }

private:
    enum class Decoder { Lzma2, WideLzma, Liblzma };
    int fd_;
    std::uint64_t offset_, packSize_;
    Decoder decoder_ = Decoder::Liblzma;
    Lzma2Stream lzma2_;
    PackedInput packed_;
    LzmaStream lzma_;
    StagedOutput liblzma_;
};

// Fills the output, a room at a time, with `fill(room, size)`, which gives
// false on damage; stops between rooms once `stop` is set.
template <typename Fill>
SequentialResult FillOutput(BlockOutput& output, std::uint64_t total, std::uint64_t& produced,
                            const std::atomic<bool>& stop, Fill fill) {
    while (produced < total) {
        if (stop.load(std::memory_order_relaxed)) return SequentialResult::Stopped;
        size_t room = 0;
        std::uint8_t* to = output.Room(room);
        const size_t size = static_cast<size_t>(std::min<std::uint64_t>(room, total - produced));
        size_t got = 0;
        const bool filled = fill(to, size, got);
        output.Filled(got);
        produced += got;
        if (!filled)
            return stop.load(std::memory_order_relaxed) ? SequentialResult::Stopped : SequentialResult::Damaged;
    }
    return SequentialResult::Whole;
}

// Plain LZMA that liblzma refuses: the own decoder's output copied out.
SequentialResult DecodeWideLzma(int fd, const SevenZipFolder& folder, BlockOutput& output, std::uint64_t& produced,
                                const std::atomic<bool>& stop) {
    CoderSource coder(fd, folder.packOffset, folder.packSize);
    const SequentialResult started = coder.Start(folder.coder, folder.unpackSize, folder.unpackSize);
    if (started != SequentialResult::Whole) return started;
    for (const std::uint8_t *begin = nullptr, *end = nullptr; coder.Next(begin, end);) {
        if (stop.load(std::memory_order_relaxed)) return SequentialResult::Stopped;
        CopyToOutput(begin, static_cast<size_t>(end - begin), output);
        produced += static_cast<size_t>(end - begin);
    }
    return coder.EndedWhole() ? SequentialResult::Whole : SequentialResult::Damaged;
}

// Plain LZMA: liblzma's alone.
SequentialResult DecodeLzma(int fd, const SevenZipFolder& folder, BlockOutput& output, std::uint64_t& produced,
                            const std::atomic<bool>& stop) {
    if (WideLzma(folder.coder)) return DecodeWideLzma(fd, folder, output, produced, stop);
    CoderOutput coder(fd, folder.packOffset, folder.packSize);
    const SequentialResult started = coder.Start(folder.coder, folder.unpackSize, folder.unpackSize);
    if (started != SequentialResult::Whole) return started;
    Read last = Read::Data;
    const SequentialResult result =
        FillOutput(output, folder.unpackSize, produced, stop, [&](std::uint8_t* to, size_t size, size_t& got) {
            last = coder.Decode(to, size, got);
            return last != Read::Damaged && (last == Read::Data || got == size);
        });
    if (result != SequentialResult::Whole) return result;
    // The stream must end where the folder does, not go on.
    std::uint8_t more = 0;
    size_t got = 0;
    return last == Read::End || (coder.Decode(&more, 1, got) == Read::End && got == 0) ? SequentialResult::Whole
                                                                                       : SequentialResult::Damaged;
}

// Runs `work` on `source` read a few buffers ahead by a second thread, which
// has ended when this returns.
template <typename Work>
SequentialResult WithPrefetched(ByteSource& source, const std::atomic<bool>& stop, Work work) {
    PrefetchedSource prefetched(source, stop);
    if (!prefetched.Start()) return SequentialResult::NoMemory;
    return work(prefetched);
}

// The folder's branch filter run over `source`, through a window that keeps
// the bytes of a branch the window's end cuts until the rest of it comes.
SequentialResult FilterBranches(ByteSource& source, const SevenZipFolder& folder, BlockOutput& output,
                                std::uint64_t& produced, const std::atomic<bool>& stop) {
    const std::uint64_t total = folder.unpackSize;
    CheckedArray<std::uint8_t> window;
    if (!window.AllocateUnfilled(kStageBuffer)) return SequentialResult::NoMemory;
    BranchFilter filter(folder.branch, folder.branchStart);
    const std::uint8_t *at = nullptr, *end = nullptr;
    size_t held = 0;  // bytes at the window's start that the filter left undone
    for (bool ended = false; !ended;) {
        if (stop.load(std::memory_order_relaxed)) return SequentialResult::Stopped;
        size_t size = held;
        while (size < window.size()) {
            if (at == end && !source.Next(at, end)) {
                ended = true;
                break;
            }
            const size_t take = std::min(static_cast<size_t>(end - at), window.size() - size);
            std::memcpy(window.data() + size, at, take);
            at += take;
            size += take;
        }
        const size_t done = filter.Decode(window.data(), size);
        // At the end, the bytes too few for a branch stay as they are.
        const size_t given = ended ? size : done;
        if (given > total - produced) return SequentialResult::Damaged;
        CopyToOutput(window.data(), given, output);
        produced += given;
        held = size - given;
        std::memmove(window.data(), window.data() + given, held);
    }
    return stop.load(std::memory_order_relaxed) ? SequentialResult::Stopped : SequentialResult::Whole;
}

// LZMA or LZMA2, then a branch filter: the decoder on a second thread, the
// filter on this one.
SequentialResult DecodeBranches(int fd, const SevenZipFolder& folder, BlockOutput& output, std::uint64_t& produced,
                                const std::atomic<bool>& stop) {
    CoderSource coder(fd, folder.packOffset, folder.packSize);
    const SequentialResult started = coder.Start(folder.coder, folder.unpackSize, folder.unpackSize);
    if (started != SequentialResult::Whole) return started;
    const SequentialResult result = WithPrefetched(
        coder, stop, [&](ByteSource& decoded) { return FilterBranches(decoded, folder, output, produced, stop); });
    if (result != SequentialResult::Whole) return result;
    return coder.EndedWhole() && produced == folder.unpackSize ? SequentialResult::Whole : SequentialResult::Damaged;
}

// A BCJ2 folder's pack streams by what each holds (SevenZipBcj2::Role):
// where each starts in the archive, and its size.
struct Bcj2Packs {
    std::uint64_t at[4] = {}, size[4] = {};
};

Bcj2Packs PacksByRole(const SevenZipFolder& folder, const SevenZipBcj2& bcj2) {
    Bcj2Packs packs;
    std::uint64_t offset = folder.packOffset;
    for (unsigned p = 0; p < 4; ++p) {
        packs.at[bcj2.packRole[p]] = offset;
        packs.size[bcj2.packRole[p]] = bcj2.packSize[p];
        offset += bcj2.packSize[p];
    }
    return packs;
}

SequentialResult DecodeBcj2(int fd, const SevenZipFolder& folder, const SevenZipBcj2& bcj2, BlockOutput& output,
                            std::uint64_t& produced, const std::atomic<bool>& stop) {
    const auto [at, size] = PacksByRole(folder, bcj2);
    using Role = SevenZipBcj2::Role;
    const std::uint64_t reach = StagedReach(folder.unpackSize);
    CoderSource main(fd, at[Role::kMain], size[Role::kMain]);
    CoderSource call(fd, at[Role::kCall], size[Role::kCall]), jump(fd, at[Role::kJump], size[Role::kJump]);
    PackedInput rangeCoder(fd, at[Role::kRangeCoder], size[Role::kRangeCoder]);
    for (const SequentialResult started :
         {main.Start(folder.coder, bcj2.size[Role::kMain], reach), call.Start(bcj2.call, bcj2.size[Role::kCall], reach),
          jump.Start(bcj2.jump, bcj2.size[Role::kJump], reach),
          rangeCoder.Allocate() ? SequentialResult::Whole : SequentialResult::NoMemory})
        if (started != SequentialResult::Whole) return started;
    // The main stream, most of the work, decodes on a second thread while
    // this one merges.
    const SequentialResult result = WithPrefetched(main, stop, [&](ByteSource& decoded) {
        Bcj2Decoder decoder(decoded, call, jump, rangeCoder, folder.unpackSize);
        const SequentialResult filled =
            FillOutput(output, folder.unpackSize, produced, stop, [&](std::uint8_t* to, size_t size, size_t& got) {
                const bool whole = decoder.Decode(to, size);
                got = whole ? size : 0;
                return whole;
            });
        // The main stream is used up exactly; the others may hold a little more.
        return filled == SequentialResult::Whole && !decoder.MainFinished() ? SequentialResult::Damaged : filled;
    });
    if (result != SequentialResult::Whole) return result;
    return main.EndedWhole() ? SequentialResult::Whole : SequentialResult::Damaged;
}

}  // namespace

bool DecodesSequentially(const SevenZipFolder& folder) {
    switch (folder.chain) {
        case SevenZipChain::Single:
            return IsLzmaCoder(folder.coder);
        case SevenZipChain::Branch:
        case SevenZipChain::Bcj2:
            return true;
        case SevenZipChain::Other:
            return false;
    }
    return false;
}

std::uint64_t SequentialMemory(const SevenZipArchive& archive, const SevenZipFolder& folder) {
    switch (folder.chain) {
        case SevenZipChain::Branch:
            return SourceMemory(folder.coder, folder.unpackSize, folder.unpackSize, folder.packSize) +
                   PrefetchedSource::Memory() + kStageBuffer;
        case SevenZipChain::Bcj2: {
            const SevenZipBcj2& bcj2 = archive.bcj2[folder.bcj2];
            const std::uint64_t reach = StagedReach(folder.unpackSize);
            const Bcj2Packs packs = PacksByRole(folder, bcj2);
            using Role = SevenZipBcj2::Role;
            return SourceMemory(folder.coder, bcj2.size[Role::kMain], reach, packs.size[Role::kMain]) +
                   SourceMemory(bcj2.call, bcj2.size[Role::kCall], reach, packs.size[Role::kCall]) +
                   SourceMemory(bcj2.jump, bcj2.size[Role::kJump], reach, packs.size[Role::kJump]) +
                   PrefetchedSource::Memory() + kInputBuffer;
        }
        default:
            if (WideLzma(folder.coder))
                return SourceMemory(folder.coder, folder.unpackSize, folder.unpackSize, folder.packSize);
            return CoderDictionary(folder.coder, std::min(folder.unpackSize, MostDecoded(folder.packSize))) +
                   kLzmaState + kInputBuffer;
    }
}

SequentialResult DecodeSequentially(int fd, const SevenZipArchive& archive, std::uint64_t index, BlockOutput& output,
                                    std::uint64_t& produced, const std::atomic<bool>& stop) {
    produced = 0;
    const SevenZipFolder& folder = archive.folders[index];
    switch (folder.chain) {
        case SevenZipChain::Bcj2:
            return DecodeBcj2(fd, folder, archive.bcj2[folder.bcj2], output, produced, stop);
        case SevenZipChain::Branch:
            return DecodeBranches(fd, folder, output, produced, stop);
        default:
            return DecodeLzma(fd, folder, output, produced, stop);
    }
}

}  // namespace archiver
