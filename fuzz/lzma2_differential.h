// The archiver's own LZMA2 and LZMA decoders held to liblzma's, on the same
// stream: what liblzma refuses they refuse, what it takes they take, and
// what both take decodes to the same bytes. The fuzz targets
// archiver_lzma2_blocks, archiver_lzma2_stream and archiver_lzma_stream run
// these checks on mutated streams; the decoder's tests run them on real and
// crafted ones, with and without the decoder's x86 assembly.
//
// The stream is read from a file descriptor, as the archiver reads its
// package. Every check gives an empty text when it holds, else what failed.
#pragma once

#include <lzma.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/lzma/lzma2_block_decoder.h"
#include "codecs/lzma/lzma2_block_walk.h"
#include "codecs/lzma/lzma2_chunk_decoder.h"
#include "codecs/lzma/lzma2_stream_decoder.h"
#include "codecs/lzma/lzma_stream_decoder.h"
#include "input_runs.h"

namespace lzma2_differential {

using namespace archiver;

// The fuzz targets' inputs begin with the unpacked size the header would
// claim (8 bytes, little-endian). Streams that claim more than this are
// left out: decoding more shows nothing new and costs runs.
constexpr std::uint64_t kMostFuzzedUnpacked = 256u << 10;

// Takes the claimed size from the input's start: false when the input is
// too short or claims too much.
inline bool TakeUnpackSize(const std::uint8_t*& data, size_t& size, std::uint64_t& unpackSize) {
    if (size < 8) return false;
    std::memcpy(&unpackSize, data, 8);
    data += 8;
    size -= 8;
    return unpackSize <= kMostFuzzedUnpacked;
}

// The dictionary the streams' headers would ask for: small, so that every
// input is cheap; the decoder's ring then reaches back its least, 2 MiB.
constexpr std::uint64_t kDictionary = 64u << 10;

// Room for liblzma's output (and one byte more), kept from run to run: a
// fuzz target's runs then neither take new memory for it nor clear it.
inline std::uint8_t* LiblzmaOutput(std::uint64_t unpackSize) {
    static std::vector<std::uint8_t> room;
    if (room.size() < unpackSize + 1) room.resize(static_cast<size_t>(unpackSize) + 1);
    return room.data();
}

// liblzma's raw decoder of `filters` over the stream: true when it ends
// after exactly `unpackSize` bytes; `out` gets what it decoded (no more than
// one byte past `unpackSize`).
inline bool RunLiblzma(lzma_stream& stream, const lzma_filter* filters, const std::uint8_t* in, size_t size,
                       std::uint64_t unpackSize, std::string& out) {
    if (::lzma_raw_decoder(&stream, filters) != LZMA_OK) return false;
    std::uint8_t* room = LiblzmaOutput(unpackSize);
    stream.next_in = in;
    stream.avail_in = size;
    stream.next_out = room;
    stream.avail_out = static_cast<size_t>(unpackSize) + 1;
    const lzma_ret result = ::lzma_code(&stream, LZMA_FINISH);
    out.assign(reinterpret_cast<const char*>(room), static_cast<size_t>(stream.total_out));
    return result == LZMA_STREAM_END && stream.total_out == unpackSize;
}

// What liblzma makes of the stream with a dictionary that reaches as far
// back as the archiver's decoder: true when the stream ends with its end
// mark after exactly `unpackSize` bytes; `out` gets what it decoded (no
// more than one byte past `unpackSize`).
inline bool LiblzmaDecodes(const std::uint8_t* in, size_t size, std::uint64_t unpackSize, std::string& out) {
    static lzma_stream stream = LZMA_STREAM_INIT;  // kept, so that its dictionary is allocated once
    lzma_options_lzma options{};
    options.lc = LZMA_LC_DEFAULT;
    options.pb = LZMA_PB_DEFAULT;
    options.dict_size = static_cast<std::uint32_t>(Lzma2ChunkDecoder::Reach(kDictionary));
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return RunLiblzma(stream, filters, in, size, unpackSize, out);
}

inline std::string Mismatch(const char* what, bool ours, bool liblzma) {
    return std::string(what) + ": the archiver " + (ours ? "takes" : "refuses") + " it, liblzma " +
           (liblzma ? "takes" : "refuses") + " it";
}

// Lzma2Stream, as the x86 and BCJ2 folders read their main stream, over the
// `size` bytes at the start of `fd` (the same as `data`).
inline std::string CheckStream(int fd, const std::uint8_t* data, size_t size, std::uint64_t unpackSize) {
    static Lzma2Stream stream;
    static const bool allocated = stream.Allocate(kDictionary);
    if (!allocated) return "no memory";
    stream.Begin(fd, 0, size, unpackSize);
    static std::string ours, expected;  // their memory kept from run to run
    ours.clear();
    for (const std::uint8_t *begin = nullptr, *end = nullptr; stream.Next(begin, end);) {
        ours.append(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
        if (ours.size() > unpackSize) return "the stream gave more than its size";
    }
    const bool liblzma = LiblzmaDecodes(data, size, unpackSize, expected);
    if (stream.EndedWhole() != liblzma) return Mismatch("stream", stream.EndedWhole(), liblzma);
    if (liblzma && ours != expected) return "the stream decodes to other bytes than liblzma's";
    return {};
}

// Where a block's output goes: appended to a text.
class Collected final : public BlockOutput {
public:
    std::uint8_t* Room(size_t& room) override {
        room = sizeof room_;
        return room_;
    }
    void Filled(size_t size) override { text.append(reinterpret_cast<const char*>(room_), size); }
    std::string text;

private:
    std::uint8_t room_[4096];
};

inline Lzma2BlockDecoder& BlockDecoder() {
    static Lzma2BlockDecoder decoder;
    static const bool allocated = decoder.Allocate(kDictionary);
    (void)allocated;
    return decoder;
}

// The stream cut into blocks at dictionary resets once a block holds
// `minimum` bytes, as the parallel extraction cuts it: the walk finds the
// blocks, which follow each other without gap or overlap, each decoded on
// its own; and the whole stream decoded as one block.
inline std::string CheckBlocks(int fd, const std::uint8_t* data, size_t size, std::uint64_t unpackSize,
                               std::uint64_t minimum) {
    const std::atomic<bool> stop{false};
    std::vector<Lzma2BlockStart> starts;
    std::string failure;
    const Lzma2Walk walk = FindLzma2Blocks(
        fd, 0, size, unpackSize, minimum,
        [&](const Lzma2BlockStart& start) {
            const bool follows = starts.empty() ? start.packOffset == 0 && start.unpackOffset == 0
                                                : start.packOffset > starts.back().packOffset &&
                                                      start.unpackOffset >= starts.back().unpackOffset + minimum;
            if (!follows || start.packOffset >= size || start.unpackOffset > unpackSize)
                failure = "a block starts out of order";
            starts.push_back(start);
            return true;
        },
        stop);
    if (!failure.empty()) return failure;

    Lzma2BlockDecoder& decoder = BlockDecoder();
    std::string blocks;
    bool whole = walk == Lzma2Walk::Ok;
    for (size_t i = 0; i < starts.size() && whole; ++i) {
        Collected output;
        std::uint64_t unpacked = 0;
        const Lzma2BlockDecoder::Block block{fd, starts[i].packOffset, size - starts[i].packOffset, minimum,
                                             unpackSize - starts[i].unpackOffset};
        whole = decoder.Decode(block, output, unpacked, stop) == Lzma2BlockDecoder::Result::Whole;
        if (whole && output.text.size() != unpacked) return "a block gave other than its size";
        // Each block ends where the walk found the next to begin.
        const std::uint64_t next = i + 1 < starts.size() ? starts[i + 1].unpackOffset : unpackSize;
        if (whole && starts[i].unpackOffset + unpacked != next) return "a block ends where the next does not begin";
        blocks += output.text;
    }
    Collected inOneGo;
    std::uint64_t unpacked = 0;
    const bool oneGo = decoder.Decode({fd, 0, size, UINT64_MAX, unpackSize}, inOneGo, unpacked, stop) ==
                           Lzma2BlockDecoder::Result::Whole &&
                       unpacked == unpackSize;

    static std::string expected;  // its memory kept from run to run
    const bool liblzma = LiblzmaDecodes(data, size, unpackSize, expected);
    if (whole != liblzma) return Mismatch("blocks", whole, liblzma);
    if (oneGo != liblzma) return Mismatch("one block", oneGo, liblzma);
    if (liblzma && blocks != expected) return "the blocks decode to other bytes than liblzma's";
    if (liblzma && inOneGo.text != expected) return "the stream in one block decodes to other bytes than liblzma's";
    return {};
}

// What LzmaStream makes of an LZMA stream of `unpackSize` bytes with these
// properties and the test dictionary: true when it ended whole.
inline bool OwnLzmaDecodes(const std::uint8_t* data, size_t size, std::uint64_t unpackSize,
                           const lzma::Properties& properties, size_t run, std::string& out) {
    static LzmaStream stream;
    out.clear();
    if (!stream.Allocate(kDictionary, properties)) return false;
    InputRuns input(data, size, run);
    stream.Begin(input, unpackSize);
    for (const std::uint8_t *begin = nullptr, *end = nullptr; stream.Next(begin, end);) {
        out.append(reinterpret_cast<const char*>(begin), static_cast<size_t>(end - begin));
        if (out.size() > unpackSize) return false;
    }
    return stream.EndedWhole();
}

// liblzma's LZMA decoder as 7z's LZMA coders are decoded: the size known,
// an end mark allowed after it. Only for lc + lp up to 4.
inline bool LiblzmaDecodesLzma(const std::uint8_t* in, size_t size, std::uint64_t unpackSize,
                               const lzma::Properties& properties, std::string& out) {
    static lzma_stream stream = LZMA_STREAM_INIT;  // kept, so that its dictionary is allocated once
    lzma_options_lzma options{};
    options.lc = properties.lc;
    options.lp = properties.lp;
    options.pb = properties.pb;
    options.dict_size = static_cast<std::uint32_t>(kDictionary);
    options.ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    options.ext_size_low = static_cast<std::uint32_t>(unpackSize);
    options.ext_size_high = static_cast<std::uint32_t>(unpackSize >> 32);
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    return RunLiblzma(stream, filters, in, size, unpackSize, out);
}

// LzmaStream over an LZMA stream, its input given all at once and in runs
// of `run` bytes: both alike, and where liblzma takes the properties (lc +
// lp up to 4), alike to liblzma; wider ones liblzma refuses outright.
inline std::string CheckLzma(const std::uint8_t* data, size_t size, std::uint64_t unpackSize,
                             std::uint8_t propertiesByte, size_t run) {
    lzma::Properties properties;
    if (!lzma::ReadProperties(propertiesByte, properties)) return {};
    static std::string whole, inRuns, expected;  // their memory kept from run to run
    const bool wholeTaken = OwnLzmaDecodes(data, size, unpackSize, properties, 0, whole);
    const bool runsTaken = OwnLzmaDecodes(data, size, unpackSize, properties, run, inRuns);
    if (wholeTaken != runsTaken) return Mismatch("input in runs", runsTaken, wholeTaken);
    if (wholeTaken && whole != inRuns) return "the input in runs decodes to other bytes";
    if (properties.lc + properties.lp > 4) return {};
    const bool liblzma = LiblzmaDecodesLzma(data, size, unpackSize, properties, expected);
    if (wholeTaken != liblzma) return Mismatch("LZMA stream", wholeTaken, liblzma);
    if (liblzma && whole != expected) return "the LZMA stream decodes to other bytes than liblzma's";
    return {};
}

}  // namespace lzma2_differential
