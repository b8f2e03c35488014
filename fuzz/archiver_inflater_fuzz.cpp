// The archiver inflates zip entries of Deflate64 with its own inflater. On
// any input it must end within bounds (no read or write outside its buffers,
// no more output than it was allowed), and as a Deflate inflater it must
// agree with zlib, the same code less Deflate64's two extensions: zlib
// inflates a stream whole exactly when it does, and then both give the same
// bytes.
//
// Input: a byte choosing the variant (its low bit) and the size of the runs
// the input is handed out in (the rest), then the stream.
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "codecs/deflate/inflater.h"
#include "fuzz_check.h"
#include "input_runs.h"

using namespace archiver;

namespace {

// Output beyond this shows nothing new.
constexpr size_t kMaxOutput = 1u << 20;

// zlib's output for a raw Deflate stream, or false when it does not inflate
// it whole (or it gives more than kMaxOutput).
bool InflateWithZlib(const std::uint8_t* data, size_t size, std::string& out) {
    z_stream stream{};
    if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    Bytef buffer[65536];
    int status = Z_OK;
    while (status == Z_OK && out.size() <= kMaxOutput) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = ::inflate(&stream, Z_NO_FLUSH);
        out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream.avail_out);
    }
    ::inflateEnd(&stream);
    return status == Z_STREAM_END && out.size() <= kMaxOutput;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const InflateVariant variant = data[0] & 1 ? InflateVariant::Deflate64 : InflateVariant::Deflate;
    const size_t run = data[0] >> 1;
    ++data;
    --size;
    static Inflater inflater;
    FUZZ_CHECK(inflater.Allocate());
    InputRuns input(data, size, run);
    std::string out;
    const Inflater::Result result = inflater.Inflate(input, variant, [&](const std::uint8_t* bytes, size_t count) {
        FUZZ_CHECK(count > 0 && count <= Inflater::kMostRun);
        out.append(reinterpret_cast<const char*>(bytes), count);
        return out.size() <= kMaxOutput;
    });
    if (variant == InflateVariant::Deflate64 || result == Inflater::Result::Stopped) return 0;
    std::string expected;
    const bool whole = InflateWithZlib(data, size, expected);
    if (expected.size() > kMaxOutput) return 0;
    FUZZ_CHECK(whole == (result == Inflater::Result::End));
    if (whole) FUZZ_CHECK(out == expected);
    return 0;
}
