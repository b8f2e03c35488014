// The archiver cuts a package's LZMA2 stream into blocks that threads decode
// on their own, by walking the chunk headers. Any stream must be cut or
// refused; the blocks must follow each other without gap or overlap, and
// decoding them one by one must give what decoding the stream whole gives.
//
// Input: the unpacked size the header would claim (8 bytes, little-endian),
// a byte choosing the least block size, then the stream.
#include <lzma.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_check.h"
#include "lzma2_blocks.h"
#include "lzma_decode.h"
#include "memory_file.h"

using namespace archiver;

namespace {

// Decoding beyond this many bytes is left out: it shows nothing new.
constexpr std::uint64_t kMaxDecoded = 4u << 20;

// The bytes an LZMA2 stream decodes to, or false when liblzma refuses it.
// `appendEnd`: the stream lacks its end mark (a block inside a stream).
bool Decode(const std::uint8_t* in, size_t size, bool appendEnd, std::string& out) {
    std::string input(reinterpret_cast<const char*>(in), size);
    if (appendEnd) input += '\0';
    lzma_stream stream = LZMA_STREAM_INIT;
    if (!StartLzma2Decoder(stream, 1u << 20)) return false;
    stream.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
    stream.avail_in = input.size();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 9) return 0;
    std::uint64_t unpackSize = 0;
    std::memcpy(&unpackSize, data, 8);
    const std::uint64_t minimum = std::uint64_t{1} << (data[8] % 24);
    const std::uint8_t* streamData = data + 9;
    const size_t streamSize = size - 9;
    const int fd = MemoryFile(streamData, streamSize);

    std::uint64_t nextPack = 0, nextUnpack = 0;
    bool ended = false;
    std::string joined;
    bool blocksDecode = true;
    const std::atomic<bool> stop{false};
    const Lzma2Walk walk = FindLzma2Blocks(
        fd, 0, streamSize, unpackSize, minimum,
        [&](const Lzma2Block& block) {
            FUZZ_CHECK(!ended);
            FUZZ_CHECK(block.packOffset == nextPack && block.unpackOffset == nextUnpack);
            FUZZ_CHECK(block.packSize > 0 && block.packSize <= streamSize - block.packOffset);
            FUZZ_CHECK(block.codedSize <= block.unpackSize);
            nextPack += block.packSize;
            nextUnpack += block.unpackSize;
            ended = block.holdsEnd;
            if (blocksDecode && nextUnpack <= kMaxDecoded)
                blocksDecode = Decode(streamData + block.packOffset, block.packSize, !block.holdsEnd, joined);
            else
                blocksDecode = false;
            return true;
        },
        stop);
    if (walk != Lzma2Walk::Ok) return 0;
    FUZZ_CHECK(nextUnpack == unpackSize);
    FUZZ_CHECK(ended || unpackSize == 0);
    // Whatever the whole stream decodes to, the blocks decode to as well.
    std::string whole;
    if (unpackSize <= kMaxDecoded && Decode(streamData, streamSize, false, whole) && whole.size() == unpackSize) {
        FUZZ_CHECK(blocksDecode);
        FUZZ_CHECK(joined == whole);
    }
    return 0;
}
