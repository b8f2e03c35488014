// Where two LZMA2 blocks of an x86-filtered folder meet. Each block decodes
// on its own thread, but the filter's state at a block's start depends on
// the bytes before it: a block filters from its first settled point
// (X86Filter::SettledPoint) on by itself and leaves the bytes before that,
// its head, to the edge; the block before leaves its last bytes (too few for
// a branch) and its filter's state there. Whichever side comes second
// filters the edge's bytes from the true state and writes them.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "codecs/filters/x86_filter.h"
#include "common/checked_array.h"
#include "sevenzip/units.h"

namespace archiver {

class X86BlockEdges {
public:
    // A head longer than this is not looked for: such a block waits for the
    // block before it to take it over (see Enter).
    static constexpr size_t kHeadMost = 64;
    static constexpr size_t kTailMost = X86Filter::kBranchSize - 1;
    static constexpr size_t kEdgeMost = kTailMost + kHeadMost;

    // The end of a block: its filter's state and the bytes it left undone.
    struct Tail {
        X86Filter filter;
        std::uint8_t bytes[kTailMost] = {};
        size_t size = 0;
    };
    // Edge bytes to be written by the caller, at `at` of the folder's output.
    struct Bytes {
        std::uint8_t data[kEdgeMost] = {};
        size_t size = 0;
        std::uint64_t at = 0;
    };

    [[nodiscard]] bool Allocate(std::uint64_t count) { return edges_.Allocate(count); }
    std::uint64_t Count() const { return edges_.size(); }

    // A block that found its head: true when the block before has ended, and
    // then `out` holds the edge's bytes.
    [[nodiscard]] bool OfferHead(std::uint64_t edge, std::uint64_t at, const std::uint8_t* head, size_t size,
                                 Bytes& out);
    // A block that found no settled point in its first kHeadMost bytes
    // (`start`): when the block before has ended, true, `out` holds the
    // edge's bytes (its tail and as much of `start` as its filter did) and
    // `filter` goes on from there. Otherwise the block is left to the thread
    // of the block before, which decodes it after its own (false).
    [[nodiscard]] bool Enter(std::uint64_t edge, const SevenZipUnit& unit, const std::uint8_t* start, size_t size,
                             X86Filter& filter, Bytes& out);

    enum class Leave { Left, Write, TakeOver };
    // A block that ended (not the folder's last): Left when the next block
    // has not found its head yet; Write when it has, `out` then holding the
    // edge's bytes; TakeOver when the next block was left to this thread:
    // `next` is it, to be decoded on from `tail`.
    [[nodiscard]] Leave End(std::uint64_t edge, const Tail& tail, std::uint64_t at, Bytes& out, SevenZipUnit& next);

private:
    enum class State : std::uint8_t { Open, HeadKept, TailKept, LeftToBefore, Closed };
    struct Edge {
        State state = State::Open;
        std::uint8_t headSize = 0;
        std::uint8_t head[kHeadMost] = {};
        Tail tail;
        SevenZipUnit unit{};
    };
    static void Filtered(const Tail& tail, const std::uint8_t* head, size_t size, std::uint64_t at, Bytes& out);

    CheckedArray<Edge> edges_;
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

}  // namespace archiver
