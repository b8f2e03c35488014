// The archiver cuts a package's LZMA2 stream into blocks that threads decode
// on their own, finding each block's start by walking the chunk headers and
// each block's end while decoding it, with a decoder of its own. Any stream
// must be cut or refused; the blocks must follow each other without gap or
// overlap; the blocks, and the stream decoded as one block, are refused
// exactly when liblzma refuses the stream, and otherwise give its bytes.
//
// Input: the unpacked size the header would claim (8 bytes, little-endian),
// a byte choosing the least block size, then the stream.
#include <cstdint>

#include "fuzz_check.h"
#include "lzma2_differential.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::uint64_t unpackSize = 0;
    if (!lzma2_differential::TakeUnpackSize(data, size, unpackSize) || size < 1) return 0;
    const std::uint64_t minimum = std::uint64_t{1} << (data[0] % 20);
    FUZZ_CHECK_TEXT(
        lzma2_differential::CheckBlocks(MemoryFile(data + 1, size - 1), data + 1, size - 1, unpackSize, minimum));
    return 0;
}
