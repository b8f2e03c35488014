// The main stream of the archiver's x86 and BCJ2 folders is one LZMA2
// stream that Lzma2Stream decodes from its start to its end mark with the
// archiver's own decoder. Any stream must be decoded or refused: refused
// exactly when liblzma refuses it, and otherwise to liblzma's bytes, never
// more than its folder claims.
//
// Input: the unpacked size the folder would claim (8 bytes, little-endian),
// then the stream.
#include <cstdint>

#include "fuzz_check.h"
#include "lzma2_differential.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::uint64_t unpackSize = 0;
    if (!lzma2_differential::TakeUnpackSize(data, size, unpackSize)) return 0;
    FUZZ_CHECK_TEXT(lzma2_differential::CheckStream(MemoryFile(data, size), data, size, unpackSize));
    return 0;
}
