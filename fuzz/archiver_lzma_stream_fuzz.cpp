// The LZMA coders of 7z folders and zip entries whose literal coders liblzma
// refuses (lc + lp above 4) go to the archiver's own LzmaStream. Any stream
// must be decoded or refused, alike whether its input comes at once or in
// small runs; with properties liblzma takes, refused exactly when liblzma
// refuses it and otherwise decoded to liblzma's bytes.
//
// Input: the unpacked size the coder would claim (8 bytes, little-endian),
// the properties byte (lc, lp and pb), a byte giving the size of the input's
// runs, then the stream.
#include <cstdint>

#include "fuzz_check.h"
#include "lzma2_differential.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    std::uint64_t unpackSize = 0;
    if (!lzma2_differential::TakeUnpackSize(data, size, unpackSize) || size < 2) return 0;
    const std::uint8_t properties = data[0], run = data[1];
    FUZZ_CHECK_TEXT(lzma2_differential::CheckLzma(data + 2, size - 2, unpackSize, properties, run));
    return 0;
}
