// The archiver cuts a package's LZMA2 stream into blocks that threads decode
// on their own, finding each block's start by walking the chunk headers and
// each block's end while decoding it, with a decoder of its own. Any stream
// must be cut or refused; the blocks must follow each other without gap or
// overlap, and decoding them one by one must give what liblzma gives for the
// whole stream.
//
// Input: the unpacked size the header would claim (8 bytes, little-endian),
// a byte choosing the least block size, then the stream.
#include <lzma.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "codecs/lzma/liblzma_decoding.h"
#include "codecs/lzma/lzma2_block_decoder.h"
#include "codecs/lzma/lzma2_block_walk.h"
#include "fuzz_check.h"
#include "memory_file.h"

using namespace archiver;

namespace {

// Decoding beyond this many bytes is left out: it shows nothing new.
constexpr std::uint64_t kMaxDecoded = 4u << 20;
constexpr std::uint64_t kDictionary = 1u << 20;

// What liblzma makes of the whole stream, or false when it refuses it.
bool DecodeWithLiblzma(const std::uint8_t* in, size_t size, std::string& out) {
    lzma_stream stream = LZMA_STREAM_INIT;
    if (!StartLzma2Decoder(stream, kDictionary)) return false;
    stream.next_in = in;
    stream.avail_in = size;
    std::uint8_t buffer[65536];
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && out.size() <= kMaxDecoded) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        result = ::lzma_code(&stream, LZMA_FINISH);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
    }
    ::lzma_end(&stream);
    return result == LZMA_STREAM_END;
}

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

// Decodes the block at `start` with the archiver's decoder.
Lzma2BlockDecoder::Result DecodeBlock(int fd, std::uint64_t start, std::uint64_t streamSize, std::uint64_t minimum,
                                      std::uint64_t unpackMost, std::string& out, std::uint64_t& unpacked) {
    static Lzma2BlockDecoder decoder;
    static const bool allocated = decoder.Allocate(kDictionary);
    FUZZ_CHECK(allocated);
    Collected output;
    const std::atomic<bool> stop{false};
    const auto result = decoder.Decode({fd, start, streamSize - start, minimum, unpackMost}, output, unpacked, stop);
    if (result == Lzma2BlockDecoder::Result::Whole) FUZZ_CHECK(output.text.size() == unpacked);
    out += output.text;
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 9) return 0;
    std::uint64_t unpackSize = 0;
    std::memcpy(&unpackSize, data, 8);
    const std::uint64_t minimum = std::uint64_t{1} << (data[8] % 24);
    const std::uint8_t* stream = data + 9;
    const size_t streamSize = size - 9;
    const int fd = MemoryFile(stream, streamSize);

    std::vector<Lzma2BlockStart> starts;
    const std::atomic<bool> stop{false};
    const Lzma2Walk walk = FindLzma2Blocks(
        fd, 0, streamSize, unpackSize, minimum,
        [&](const Lzma2BlockStart& start) {
            FUZZ_CHECK(starts.empty() ? start.packOffset == 0 && start.unpackOffset == 0
                                      : start.packOffset > starts.back().packOffset &&
                                            start.unpackOffset >= starts.back().unpackOffset + minimum);
            FUZZ_CHECK(start.packOffset < streamSize && start.unpackOffset <= unpackSize);
            starts.push_back(start);
            return true;
        },
        stop);
    if (walk != Lzma2Walk::Ok || unpackSize > kMaxDecoded) return 0;

    // Each block ends where the walk found the next to begin.
    std::string blocks;
    bool whole = true;
    for (size_t i = 0; i < starts.size() && whole; ++i) {
        std::uint64_t unpacked = 0;
        whole = DecodeBlock(fd, starts[i].packOffset, streamSize, minimum, unpackSize - starts[i].unpackOffset, blocks,
                            unpacked) == Lzma2BlockDecoder::Result::Whole;
        if (whole && i + 1 < starts.size()) FUZZ_CHECK(starts[i].unpackOffset + unpacked == starts[i + 1].unpackOffset);
    }
    // Whatever liblzma makes of the whole stream, the blocks make too, and
    // so does the archiver's decoder in one go.
    std::string expected;
    if (DecodeWithLiblzma(stream, streamSize, expected) && expected.size() == unpackSize) {
        FUZZ_CHECK(whole);
        FUZZ_CHECK(blocks == expected);
        std::string inOneGo;
        std::uint64_t unpacked = 0;
        FUZZ_CHECK(DecodeBlock(fd, 0, streamSize, UINT64_MAX, unpackSize, inOneGo, unpacked) ==
                   Lzma2BlockDecoder::Result::Whole);
        FUZZ_CHECK(inOneGo == expected);
    }
    return 0;
}
