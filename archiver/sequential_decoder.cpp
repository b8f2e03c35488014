#include "sequential_decoder.h"

#include <lzma.h>

#include <algorithm>

#include "bcj2_decoder.h"
#include "checked_array.h"
#include "lzma_decode.h"
#include "positioned_io.h"

namespace archiver {
namespace {

constexpr size_t kInputBuffer = 64u << 10;
// The decoded main stream handed to the BCJ2 filter at a time.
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
class PackedInput final : public Bcj2Decoder::Source {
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

    [[nodiscard]] SequentialResult Start(const SevenZipCoder& coder, bool x86, std::uint64_t outSize,
                                         std::uint64_t reach) {
        if (!input_.Allocate()) return SequentialResult::NoMemory;
        switch (StartCoderDecoder(stream_, coder, x86, outSize, std::min(reach, MostDecoded(packSize_)))) {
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
// inputs, which are decoded a stage ahead at most: a larger dictionary than
// that is never needed, whatever a stream claims.
std::uint64_t StagedReach(std::uint64_t filtered) {
    return filtered > UINT64_MAX - kStageBuffer ? UINT64_MAX : filtered + kStageBuffer;
}

// A coder's output as one of BCJ2's inputs, a buffer at a time.
class StagedOutput final : public Bcj2Decoder::Source {
public:
    StagedOutput(int fd, std::uint64_t offset, std::uint64_t size) : coder_(fd, offset, size) {}
    [[nodiscard]] SequentialResult Start(const SevenZipCoder& coder, std::uint64_t outSize, std::uint64_t filtered) {
        if (!buffer_.AllocateUnfilled(kStageBuffer)) return SequentialResult::NoMemory;
        outSize_ = outSize;
        return coder_.Start(coder, false, outSize, StagedReach(filtered));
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
        if (!filled) return SequentialResult::Damaged;
    }
    return SequentialResult::Whole;
}

// LZMA or LZMA2, with or without the x86 filter: liblzma's alone.
SequentialResult DecodeChain(int fd, const SevenZipFolder& folder, BlockOutput& output, std::uint64_t& produced,
                             const std::atomic<bool>& stop) {
    CoderOutput coder(fd, folder.packOffset, folder.packSize);
    const SequentialResult started =
        coder.Start(folder.coder, folder.chain == SevenZipChain::X86, folder.unpackSize, folder.unpackSize);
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

SequentialResult DecodeBcj2(int fd, const SevenZipFolder& folder, const SevenZipBcj2& bcj2, BlockOutput& output,
                            std::uint64_t& produced, const std::atomic<bool>& stop) {
    std::uint64_t offsets[4] = {};
    for (unsigned p = 1; p < 4; ++p) offsets[p] = offsets[p - 1] + bcj2.packSize[p - 1];
    std::uint64_t at[4] = {}, size[4] = {};  // by role
    for (unsigned p = 0; p < 4; ++p) {
        at[bcj2.packRole[p]] = folder.packOffset + offsets[p];
        size[bcj2.packRole[p]] = bcj2.packSize[p];
    }
    using Role = SevenZipBcj2::Role;
    StagedOutput main(fd, at[Role::kMain], size[Role::kMain]), call(fd, at[Role::kCall], size[Role::kCall]),
        jump(fd, at[Role::kJump], size[Role::kJump]);
    PackedInput rangeCoder(fd, at[Role::kRangeCoder], size[Role::kRangeCoder]);
    for (const SequentialResult started :
         {main.Start(folder.coder, bcj2.size[Role::kMain], folder.unpackSize),
          call.Start(bcj2.call, bcj2.size[Role::kCall], folder.unpackSize),
          jump.Start(bcj2.jump, bcj2.size[Role::kJump], folder.unpackSize),
          rangeCoder.Allocate() ? SequentialResult::Whole : SequentialResult::NoMemory})
        if (started != SequentialResult::Whole) return started;
    Bcj2Decoder decoder(main, call, jump, rangeCoder, folder.unpackSize);
    const SequentialResult result =
        FillOutput(output, folder.unpackSize, produced, stop, [&](std::uint8_t* to, size_t size, size_t& got) {
            const bool decoded = decoder.Decode(to, size);
            got = decoded ? size : 0;
            return decoded;
        });
    if (result != SequentialResult::Whole) return result;
    // The main stream is used up exactly; the others may hold a little more.
    return decoder.MainFinished() && main.EndedWhole() ? SequentialResult::Whole : SequentialResult::Damaged;
}

}  // namespace

bool DecodesSequentially(const SevenZipFolder& folder) {
    switch (folder.chain) {
        case SevenZipChain::Single:
            return IsLzmaCoder(folder.coder);
        case SevenZipChain::X86:
        case SevenZipChain::Bcj2:
            return true;
        case SevenZipChain::Other:
            return false;
    }
    return false;
}

std::uint64_t SequentialMemory(const SevenZipArchive& archive, const SevenZipFolder& folder) {
    std::uint64_t memory = CoderDictionary(folder.coder, std::min(folder.unpackSize, MostDecoded(folder.packSize))) +
                           kLzmaState + kInputBuffer;
    if (folder.chain == SevenZipChain::Bcj2) {
        const SevenZipBcj2& bcj2 = archive.bcj2[folder.bcj2];
        const std::uint64_t reach = StagedReach(folder.unpackSize);
        std::uint64_t packSize[4] = {};  // by role
        for (unsigned p = 0; p < 4; ++p) packSize[bcj2.packRole[p]] = bcj2.packSize[p];
        auto dictionary = [&](const SevenZipCoder& coder, unsigned role) {
            return CoderDictionary(coder, std::min({bcj2.size[role], reach, MostDecoded(packSize[role])}));
        };
        memory = dictionary(folder.coder, SevenZipBcj2::kMain) + dictionary(bcj2.call, SevenZipBcj2::kCall) +
                 dictionary(bcj2.jump, SevenZipBcj2::kJump) + 3 * (kLzmaState + kStageBuffer) + 4 * kInputBuffer;
    }
    return memory;
}

SequentialResult DecodeSequentially(int fd, const SevenZipArchive& archive, std::uint64_t index, BlockOutput& output,
                                    std::uint64_t& produced, const std::atomic<bool>& stop) {
    produced = 0;
    const SevenZipFolder& folder = archive.folders[index];
    if (folder.chain == SevenZipChain::Bcj2)
        return DecodeBcj2(fd, folder, archive.bcj2[folder.bcj2], output, produced, stop);
    return DecodeChain(fd, folder, output, produced, stop);
}

}  // namespace archiver
