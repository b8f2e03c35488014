/*
 * Keeps one record per meeting of two blocks and changes each record only under one mutex, so the
 * two threads of an edge act on it in turn. The first side to arrive stores its part: a head in
 * OfferHead, the waiting unit in Enter, or the tail of the block before in End. The second side
 * finds that state, filters the edge or takes the block over, and marks the edge Closed.
 */
#include "sevenzip/x86_block_edges.h"

#include <cstring>

#include "parallel/mutex_lock.h"

namespace archiver {

// The tail and head filtered from the tail's state: what the filter leaves
// undone at their end stays as it is, either because the head ends on a
// settled point (no branch reaches past it) or because the folder ends there.
void X86BlockEdges::Filtered(const Tail& tail, const std::uint8_t* head, size_t size, std::uint64_t at, Bytes& out) {
    std::memcpy(out.data, tail.bytes, tail.size);
    std::memcpy(out.data + tail.size, head, size);
    out.size = tail.size + size;
    // The tail's bytes lie just before `at`: with `at` 1000 and a 3-byte tail, the run starts at
    // 997.
    out.at = at - tail.size;
    X86Filter filter = tail.filter;
    (void)filter.Decode(out.data, out.size);
}

bool X86BlockEdges::OfferHead(std::uint64_t edge, std::uint64_t at, const std::uint8_t* head, size_t size, Bytes& out) {
    MutexLock lock(mutex_);
    Edge& e = edges_[edge];
    if (e.state == State::TailKept) {
        Filtered(e.tail, head, size, at, out);
        e.state = State::Closed;
        return true;
    }
    std::memcpy(e.head, head, size);
    e.headSize = static_cast<std::uint8_t>(size);
    e.state = State::HeadKept;
    return false;
}

bool X86BlockEdges::Enter(std::uint64_t edge, const SevenZipUnit& unit, const std::uint8_t* start, size_t size,
                          X86Filter& filter, Bytes& out) {
    MutexLock lock(mutex_);
    Edge& e = edges_[edge];
    if (e.state != State::TailKept) {
        e.unit = unit;
        e.state = State::LeftToBefore;
        return false;
    }
    std::memcpy(out.data, e.tail.bytes, e.tail.size);
    std::memcpy(out.data + e.tail.size, start, size);
    out.at = unit.unpackOffset - e.tail.size;
    filter = e.tail.filter;
    // Only the bytes the filter finished count as edge output; the caller resumes the rest of
    // `start` from `filter`.
    out.size = filter.Decode(out.data, e.tail.size + size);
    e.state = State::Closed;
    return true;
}

X86BlockEdges::Leave X86BlockEdges::End(std::uint64_t edge, const Tail& tail, std::uint64_t at, Bytes& out,
                                        SevenZipUnit& next) {
    MutexLock lock(mutex_);
    Edge& e = edges_[edge];
    switch (e.state) {
        case State::HeadKept:
            Filtered(tail, e.head, e.headSize, at, out);
            e.state = State::Closed;
            return Leave::Write;
        case State::LeftToBefore:
            next = e.unit;
            e.state = State::Closed;
            return Leave::TakeOver;
        // The next block has neither offered its head nor been left here, so this tail is kept for
        // it.
        default:
            e.tail = tail;
            e.state = State::TailKept;
            return Leave::Left;
    }
}

}  // namespace archiver
