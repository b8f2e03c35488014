/*
 * Decodes LZMA2 chunks one at a time into a ring that is also the dictionary. DecodeChunk first
 * checks that the control byte may come where it does: a dictionary reset first, properties before
 * LZMA data, and a state reset before the state is continued. It then either copies a stored chunk
 * or runs the shared symbol loop over the chunk's packed bytes, and notes where the output lies
 * for the Output accessors. Allocate must come before any chunk, and a failed chunk calls Start,
 * so the next chunk must reset the dictionary again.
 */
#include "codecs/lzma/lzma2_chunk_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/lzma/lzma_symbols.h"

namespace archiver {
namespace {

// The most one chunk unpacks to (its header's 21 bits, plus one).
constexpr size_t kMostChunkUnpacked = size_t{1} << 21;
// The ring holds the most one chunk unpacks to at least, so that a chunk's
// output is whole when it ends.
constexpr size_t kMinRing = 2u << 20;
static_assert(kMinRing >= kMostChunkUnpacked, "a chunk's output must be whole in the ring when it ends");

using namespace lzma;

constexpr size_t kProbabilitiesMost = Probabilities(4);  // lc + lp is 4 at most in LZMA2
static_assert(Lzma2ChunkDecoder::kInputPadding >= kMostSymbolReads + 1,
              "the input's padding must hold one symbol's reads past the end and the last normalisation");

}  // namespace

// The kRingReserve bytes beyond the reach hold what word copies write past a match, where no match
// reaches back.
std::uint64_t Lzma2ChunkDecoder::RingSize(std::uint64_t dictionarySize) { return Reach(dictionarySize) + kRingReserve; }

std::uint64_t Lzma2ChunkDecoder::Reach(std::uint64_t dictionarySize) {
    return std::max<std::uint64_t>(dictionarySize, kMinRing);
}

bool Lzma2ChunkDecoder::Allocate(std::uint64_t dictionarySize) {
    const std::uint64_t ring = RingSize(dictionarySize);
    // The ring keeps its memory when the size is unchanged. kRingOverrun extra bytes take word
    // copies that write past the ring's end.
    if (ring != ringSize_ && !ring_.AllocateUnfilled(ring + kRingOverrun)) {
        // A refused allocation leaves ringSize_ at zero, and DecodeChunk then refuses every chunk.
        ringSize_ = 0;
        return false;
    }
    ringSize_ = static_cast<size_t>(ring);
    // Sized once for lc + lp of 4, which SetProperties enforces, so later properties never need
    // more.
    if (probabilities_.empty() && !probabilities_.Allocate(kProbabilitiesMost)) return false;
    Start();
    return true;
}

void Lzma2ChunkDecoder::Release() {
    ring_.Release();
    ringSize_ = 0;
}

void Lzma2ChunkDecoder::Start() {
    needDictionaryReset_ = needProperties_ = needStateReset_ = true;
    filled_ = 0;
    pos_ = 0;
}

void Lzma2ChunkDecoder::ResetState() {
    ResetProbabilities(probabilities_.data(), Probabilities(properties_.lc + properties_.lp));
    state_ = rep0_ = rep1_ = rep2_ = rep3_ = 0;
    needStateReset_ = false;
}

bool Lzma2ChunkDecoder::SetProperties(std::uint8_t properties) {
    needProperties_ = false;
    return ReadProperties(properties, properties_) && properties_.lc + properties_.lp <= 4;
}

void Lzma2ChunkDecoder::NoteOutput(size_t start, size_t size) {
    outputStart_ = start;
    // Example: with a ring of 2 MiB + 64 bytes (2097216), 100 bytes starting at 2097200 split into
    // 16 and 84.
    outputFirstSize_ = std::min(size, ringSize_ - start);
    outputSecondSize_ = size - outputFirstSize_;
}

void Lzma2ChunkDecoder::CopyStored(const std::uint8_t* data, size_t size) {
    // A chunk unpacks to at most 2 MiB, which the ring holds, so the wrapped part fits at the
    // ring's start.
    const size_t first = std::min(size, ringSize_ - pos_);
    std::memcpy(ring_.data() + pos_, data, first);
    std::memcpy(ring_.data(), data + first, size - first);
    pos_ = (pos_ + size) % ringSize_;
    filled_ += size;
}

bool Lzma2ChunkDecoder::DecodeChunk(const Lzma2Chunk& chunk, const std::uint8_t* data) {
    // The end mark carries no data, and a decoder without a ring cannot decode.
    if (chunk.IsEnd() || ringSize_ == 0) return false;
    if (chunk.ResetsDictionary()) {
        // After a reset, earlier bytes are forgotten so no match reaches them, and the next LZMA
        // chunk must set properties.
        filled_ = 0;
        needDictionaryReset_ = false;
        needProperties_ = true;
    } else if (needDictionaryReset_) {
        return false;
    }
    const size_t start = pos_;
    bool decoded = true;
    if (chunk.IsStored()) {
        CopyStored(data, chunk.unpacked);
    } else {
        // A chunk that sets properties must carry valid ones. Any other chunk is refused while
        // properties are still needed.
        if (chunk.SetsProperties() ? !SetProperties(chunk.properties) : needProperties_) decoded = false;
        if (decoded && chunk.ResetsState()) ResetState();
        // needStateReset_ stays true from Start until some chunk resets the state.
        decoded = decoded && !needStateReset_ && DecodeLzma(chunk, data);
    }
    if (!decoded) {
        // Any failure drops all state, so the next chunk must reset the dictionary.
        Start();
        return false;
    }
    NoteOutput(start, chunk.unpacked);
    return true;
}

bool Lzma2ChunkDecoder::DecodeLzma(const Lzma2Chunk& chunk, const std::uint8_t* data) {
    // Packed LZMA data begins with the range coder's five start bytes, the first of them zero.
    if (chunk.packed < 5 || data[0] != 0) return false;
    RangeDecoder rc{0xFFFFFFFFu, 0, data + 5};
    rc.code = (std::uint32_t{data[1]} << 24) | (std::uint32_t{data[2]} << 16) | (std::uint32_t{data[3]} << 8) | data[4];
    const std::uint8_t* const inEnd = data + chunk.packed;
    // A match may not reach further back than what was decoded since the
    // dictionary's reset, nor than the dictionary.
    SymbolState s{ring_.data(), ringSize_, ringSize_ - kRingReserve, pos_, filled_, state_, rep0_, rep1_, rep2_, rep3_};
    std::uint32_t left = chunk.unpacked;
    // The padding has room for one symbol's reads past the end; an end mark
    // never comes inside a chunk.
    if (DecodeSymbols(rc, inEnd, probabilities_.data(), properties_, s, left, 0) != SymbolsEnd::Done) return false;
    rc.Normalize();
    // The coder must have used exactly the packed bytes and end with code zero.
    if (rc.in != inEnd || rc.code != 0) return false;
    // State is committed only for a chunk decoded whole.
    pos_ = s.pos;
    filled_ = s.filled;
    state_ = s.state;
    rep0_ = s.rep0;
    rep1_ = s.rep1;
    rep2_ = s.rep2;
    rep3_ = s.rep3;
    return true;
}

}  // namespace archiver
