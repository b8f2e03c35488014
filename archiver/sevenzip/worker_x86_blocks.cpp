// The blocks of an x86-filtered LZMA2 folder, each decoded and filtered on
// the thread that takes it; the bytes where two blocks meet go through
// X86BlockEdges.
#include <algorithm>
#include <cstring>

#include "sevenzip/worker.h"

namespace archiver {

// A block's output, filtered in the pipe's buffers before they are handed
// on. The bytes a buffer's end cuts from a branch are carried to the start
// of the next buffer.
class SevenZipWorker::FilteredOutput final : public BlockOutput {
public:
    // `entry`: the state of the block before, when this thread decoded that
    // one too; otherwise the block's first bytes are left to its edge.
    FilteredOutput(SevenZipWorker& worker, const SevenZipUnit& unit, const X86BlockEdges::Tail* entry)
        : worker_(worker), unit_(unit), next_(unit.unpackOffset) {
        if (entry) {
            filter_ = entry->filter;
            std::memcpy(carry_, entry->bytes, entry->size);
            carrySize_ = entry->size;
        }
        settled_ = entry || unit.unpackOffset == 0;
    }
    ~FilteredOutput() {
        if (buffer_) worker_.pipe_.Return(buffer_);
    }
    FilteredOutput(const FilteredOutput&) = delete;
    FilteredOutput& operator=(const FilteredOutput&) = delete;

    std::uint8_t* Room(size_t& room) override {
        if (!buffer_) {
            buffer_ = worker_.pipe_.Take();
            std::memcpy(buffer_, carry_, carrySize_);
            filled_ = carrySize_;
            bufferAt_ = next_ - carrySize_;
            carrySize_ = 0;
        }
        room = worker_.pipe_.BufferSize() - filled_;
        return buffer_ + filled_;
    }
    void Filled(size_t size) override {
        filled_ += size;
        next_ += size;
        if (filled_ == worker_.pipe_.BufferSize()) Process(false, false);
    }

    // Hands on the rest of a block that decoded whole; the bytes the filter
    // left undone end the folder as they are when `last`, and otherwise
    // become Tail().
    void Finish(bool last) {
        if (buffer_) Process(true, last);
        if (!settled_ && !leftToBefore_) damaged_ = true;  // a block without output
        if (last && !leftToBefore_ && !damaged_) {
            worker_.Give(carry_, carrySize_, next_ - carrySize_, unit_.folder);
            carrySize_ = 0;
        }
    }
    bool Damaged() const { return damaged_; }
    // The block is left to the thread of the block before.
    bool LeftToBefore() const { return leftToBefore_; }
    X86BlockEdges::Tail Tail() const {
        X86BlockEdges::Tail tail;
        tail.filter = filter_;
        std::memcpy(tail.bytes, carry_, carrySize_);
        tail.size = carrySize_;
        return tail;
    }

private:
    void Process(bool final, bool last) {
        size_t start = 0;
        if (!settled_ && !leftToBefore_ && !damaged_) settled_ = Settle(final, last, start);
        if (!settled_) {
            filled_ = 0;  // the buffer is used again for output that goes nowhere
            return;
        }
        const size_t done = filter_.Decode(buffer_ + start, filled_ - start);
        carrySize_ = filled_ - start - done;
        std::memcpy(carry_, buffer_ + start + done, carrySize_);
        if (done == 0) {
            filled_ = 0;
            return;
        }
        if (start > 0) std::memmove(buffer_, buffer_ + start, done);
        worker_.pipe_.Give(buffer_, done, bufferAt_ + start, unit_.folder);
        worker_.extraction_.done.fetch_add(done, std::memory_order_relaxed);
        buffer_ = nullptr;
        filled_ = 0;
    }

    // Finds where the filter takes up the block by itself (`start`) and
    // passes the bytes before it to the edge.
    bool Settle(bool final, bool last, size_t& start) {
        const size_t look = std::min(filled_, X86BlockEdges::kHeadMost);
        size_t point = X86Filter::SettledPoint(buffer_, look);
        // A short last block may be all head: nothing follows it.
        if (point == 0 && final && last && filled_ <= X86BlockEdges::kHeadMost) point = filled_;
        X86BlockEdges::Bytes edge;
        X86BlockEdges& edges = worker_.shared_.x86Edges;
        if (point > 0) {
            if (edges.OfferHead(unit_.edge, unit_.unpackOffset, buffer_, point, edge))
                worker_.Give(edge.data, edge.size, edge.at, unit_.folder);
            filter_ = X86Filter(static_cast<std::uint32_t>(unit_.unpackOffset + point));
            start = point;
            return true;
        }
        // Every block but the last is far longer than a branch.
        if (look < X86Filter::kBranchSize) {
            damaged_ = true;
            return false;
        }
        if (!edges.Enter(unit_.edge, unit_, buffer_, look, filter_, edge)) {
            leftToBefore_ = true;
            return false;
        }
        worker_.Give(edge.data, edge.size, edge.at, unit_.folder);
        start = static_cast<size_t>(edge.at + edge.size - unit_.unpackOffset);
        return true;
    }

    SevenZipWorker& worker_;
    const SevenZipUnit& unit_;
    X86Filter filter_;
    bool settled_ = false;  // filter_ holds the true state
    bool leftToBefore_ = false;
    bool damaged_ = false;
    std::uint64_t next_;  // where the next byte decoded stands in the folder's output
    std::uint8_t* buffer_ = nullptr;
    size_t filled_ = 0;
    std::uint64_t bufferAt_ = 0;
    std::uint8_t carry_[X86BlockEdges::kTailMost] = {};
    size_t carrySize_ = 0;
};

// Small runs of output (a block's edge or the folder's last bytes) go to the
// pipe in a buffer of their own.
void SevenZipWorker::Give(const std::uint8_t* data, size_t size, std::uint64_t at, std::uint64_t folder) {
    if (size == 0) return;
    std::uint8_t* buffer = pipe_.Take();
    std::memcpy(buffer, data, size);
    pipe_.Give(buffer, size, at, folder);
    extraction_.done.fetch_add(size, std::memory_order_relaxed);
}

// Decodes the unit's block and, when the next block was left to this
// thread, that one too, and so on.
bool SevenZipWorker::DecodeX86Lzma2(const SevenZipUnit& first) {
    if (!decoder_.Allocate(shared_.dictionary)) {
        outOfMemory_ = true;
        return false;
    }
    SevenZipUnit unit = first;
    X86BlockEdges::Tail entry;
    bool carried = false;
    for (;;) {
        FilteredOutput output(*this, unit, carried ? &entry : nullptr);
        std::uint64_t unpacked = 0;
        const Lzma2BlockDecoder::Block block{shared_.archiveFd, unit.packOffset, unit.packSize, unit.minimum,
                                             unit.unpackSize};
        if (decoder_.Decode(block, output, unpacked, extraction_.cancelled) != Lzma2BlockDecoder::Result::Whole)
            return false;
        const bool last = unpacked == unit.unpackSize;
        output.Finish(last);
        if (output.Damaged()) return false;
        if (output.LeftToBefore() || last) return true;
        X86BlockEdges::Bytes edge;
        SevenZipUnit next{};
        switch (shared_.x86Edges.End(unit.edge + 1, output.Tail(), unit.unpackOffset + unpacked, edge, next)) {
            case X86BlockEdges::Leave::Left:
                return true;
            case X86BlockEdges::Leave::Write:
                Give(edge.data, edge.size, edge.at, unit.folder);
                return true;
            case X86BlockEdges::Leave::TakeOver:
                entry = output.Tail();
                carried = true;
                unit = next;
                break;
        }
    }
}

}  // namespace archiver
