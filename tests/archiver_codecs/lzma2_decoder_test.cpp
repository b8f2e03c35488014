// The archiver's own LZMA2 and LZMA decoders held to liblzma's: real streams
// that liblzma makes here, those streams damaged at many points, and crafted
// streams that no encoder writes (tests/archive/lzma_symbols.py) are taken
// or refused as liblzma takes or refuses them, and decode to its bytes,
// through each of the archiver's readers (LZMA2 blocks and whole streams,
// LZMA streams with their input at once and in runs). LZMA whose literal
// coders take more than four bits, which liblzma refuses, is held to the
// crafted streams of 7-Zip's rules. This
// file is built twice: as the archiver has the decoder, and with the
// decoder's portable C in place of its x86 assembly.
#include <gtest/gtest.h>
#include <lzma.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzma2_differential.h"
#include "memory_file.h"

namespace {

using namespace archiver;
using lzma2_differential::CheckBlocks;
using lzma2_differential::CheckStream;

// Text, random bytes and both, as packages hold them.
std::string Text(size_t size) {
    static const char* const kWords[] = {"the ", "game ", "client ", "package ", "of ", "files\n", "设置 "};
    std::string text;
    for (std::uint32_t state = 7; text.size() < size;) {
        state = state * 1103515245u + 12345u;
        text += kWords[(state >> 16) % std::size(kWords)];
    }
    text.resize(size);
    return text;
}

std::string Random(size_t size, std::uint32_t state) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct Options {
    unsigned lc = 3, lp = 0, pb = 2;
    std::uint32_t preset = 6;
    std::uint32_t dictionary = 64u << 10;
};

// A raw LZMA2 stream of `data`, made by liblzma; or raw LZMA (with an end
// mark), for LZMA_FILTER_LZMA1.
std::string Lzma2(const std::string& data, const Options& options = {}, lzma_vli filter = LZMA_FILTER_LZMA2) {
    lzma_options_lzma lzma;
    EXPECT_FALSE(::lzma_lzma_preset(&lzma, options.preset));
    lzma.dict_size = options.dictionary;
    lzma.lc = options.lc;
    lzma.lp = options.lp;
    lzma.pb = options.pb;
    const lzma_filter filters[] = {{filter, &lzma}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::string out(data.size() + data.size() / 16 + 1024, '\0');
    size_t written = 0;
    EXPECT_EQ(::lzma_raw_buffer_encode(filters, nullptr, reinterpret_cast<const std::uint8_t*>(data.data()),
                                       data.size(), reinterpret_cast<std::uint8_t*>(out.data()), &written, out.size()),
              LZMA_OK);
    out.resize(written);
    return out;
}

// Streams one after the other, each (but the last) without its end mark:
// blocks that each reset the dictionary, as a multi-threaded encoder writes.
std::string Blocks(const std::vector<std::string>& streams) {
    std::string joined;
    for (const std::string& stream : streams) joined += stream.substr(0, stream.size() - 1);
    return joined + '\0';
}

const auto* Bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// Both readers on the stream: the blocks cut at every dictionary reset, at
// some and at none.
void ExpectAgreement(const std::string& stream, std::uint64_t unpackSize, const std::string& what,
                     std::initializer_list<std::uint64_t> minimums = {1, 100000, std::uint64_t{1} << 40}) {
    const int fd = MemoryFile(Bytes(stream), stream.size());
    EXPECT_EQ(CheckStream(fd, Bytes(stream), stream.size(), unpackSize), "") << what;
    for (const std::uint64_t minimum : minimums)
        EXPECT_EQ(CheckBlocks(fd, Bytes(stream), stream.size(), unpackSize, minimum), "")
            << what << ", blocks of at least " << minimum;
}

struct Sample {
    const char* name;
    std::string data;
};

std::vector<Sample> Samples() {
    const std::string random = Random(150000, 1);
    return {{"text", Text(300000)},
            {"random", random},
            {"mixed", Text(100000) + Random(50000, 2) + Text(30000)},
            {"zeros", std::string(200000, '\0')},
            {"stored then matches", random.substr(0, 70000) + random.substr(0, 70000)}};
}

TEST(Lzma2ChunkDecoder, DecodesWhatLiblzmaWritesAlike) {
    const Options options[] = {{}, {0, 2, 0, 6}, {4, 0, 4, 6}, {1, 3, 0, 9}, {3, 0, 2, 0}, {8 - 4, 0, 0, 1}};
    for (const Sample& sample : Samples())
        for (const Options& option : options)
            ExpectAgreement(Lzma2(sample.data, option), sample.data.size(),
                            std::string(sample.name) + " lc=" + std::to_string(option.lc) +
                                " lp=" + std::to_string(option.lp) + " pb=" + std::to_string(option.pb));
    const std::vector<Sample> samples = Samples();
    std::vector<std::string> streams;
    std::uint64_t size = 0;
    for (const Sample& sample : samples) {
        streams.push_back(Lzma2(sample.data));
        size += sample.data.size();
    }
    ExpectAgreement(Blocks(streams), size, "blocks");
}

// Damage anywhere in a stream (a changed byte, a stream cut short, a wrong
// size claimed) is refused exactly when liblzma refuses it.
TEST(Lzma2ChunkDecoder, RefusesDamageAsLiblzmaDoes) {
    const std::string data = Text(30000) + Random(10000, 3) + Text(20000);
    const std::string stream = Blocks({Lzma2(data.substr(0, 35000)), Lzma2(data.substr(35000), {0, 2, 0, 6})});
    for (size_t at = 0; at < stream.size(); at += 1 + at / 16) {
        for (const std::uint8_t change : {0x01, 0x80}) {
            std::string damaged = stream;
            damaged[at] = static_cast<char>(damaged[at] ^ change);
            ExpectAgreement(damaged, data.size(), "byte " + std::to_string(at) + " ^ " + std::to_string(change),
                            {1, std::uint64_t{1} << 40});
        }
    }
    for (size_t size = 0; size < stream.size(); size += 1 + size / 8)
        ExpectAgreement(stream.substr(0, size), data.size(), "cut to " + std::to_string(size), {1});
    for (const std::uint64_t claimed : {std::uint64_t{0}, data.size() - 1, data.size() + 1})
        ExpectAgreement(stream, claimed, "claiming " + std::to_string(claimed));
}

// A file of this process's own for a tool's output: the test is built
// twice and both binaries run at once.
std::string ToolOutputPath(const std::string& name) {
    return ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
}

// A crafted stream of tests/archive/lzma_symbols.py.
std::string Crafted(const std::string& name) {
    const std::string path = ToolOutputPath("crafted-" + name);
    const std::string command =
        "python3 '" QINGLAN_SOURCE_DIR "/tests/archive/lzma_symbols.py' " + name + " '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

// What the chunk headers of a stream say it unpacks to.
std::uint64_t UnpackedSize(const std::string& stream) {
    std::uint64_t size = 0;
    Lzma2Chunk chunk;
    for (size_t at = 0; ParseLzma2Chunk(Bytes(stream) + at, stream.size() - at, chunk) && !chunk.IsEnd();
         at += static_cast<size_t>(chunk.Length()))
        size += chunk.unpacked;
    return size;
}

// What Lzma2Stream makes of a stream: true when it decodes whole.
bool StreamTakes(const std::string& stream) {
    Lzma2Stream decoder;
    EXPECT_TRUE(decoder.Allocate(64u << 10));
    decoder.Begin(MemoryFile(Bytes(stream), stream.size()), 0, stream.size(), UnpackedSize(stream));
    for (const std::uint8_t *begin = nullptr, *end = nullptr; decoder.Next(begin, end);) {}
    return decoder.EndedWhole();
}

// The bounds that keep the decoder within its input and its output: a
// match that reaches before the data's start, a one-byte repeat with
// nothing to repeat, a range coder that ends with a value left over, and a
// chunk whose data are zeros (which never run out of symbols: only the
// bound on the input stops them).
TEST(Lzma2ChunkDecoder, RefusesStreamsNoEncoderWrites) {
    const std::string sound = Crafted("sound");
    EXPECT_TRUE(StreamTakes(sound));
    ExpectAgreement(sound, UnpackedSize(sound), "sound");
    for (const char* name : {"match-before-start", "short-rep-first", "code-left-over", "zero-data"}) {
        const std::string stream = Crafted(name);
        EXPECT_FALSE(StreamTakes(stream)) << name;
        ExpectAgreement(stream, UnpackedSize(stream), name);
    }
}

// The decoder reads no further past a chunk's data than its padding, even
// where the data never run out of symbols: the zeros' chunk is placed with
// its padding right before a page that may not be read.
TEST(Lzma2ChunkDecoder, ReadsNoFurtherThanThePadding) {
    const std::string stream = Crafted("zero-data");
    Lzma2Chunk first, zeros;
    ASSERT_TRUE(ParseLzma2Chunk(Bytes(stream), stream.size(), first));
    const size_t second = static_cast<size_t>(first.Length());
    ASSERT_TRUE(ParseLzma2Chunk(Bytes(stream) + second, stream.size() - second, zeros));
    ASSERT_EQ(zeros.unpacked, 2u << 20);

    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    auto* pages = static_cast<std::uint8_t*>(
        ::mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(pages, MAP_FAILED);
    ASSERT_EQ(::mprotect(pages + page, page, PROT_NONE), 0);
    std::uint8_t* data = pages + page - Lzma2ChunkDecoder::kInputPadding - zeros.packed;
    std::memcpy(data, Bytes(stream) + second + zeros.headerSize, zeros.packed);

    Lzma2ChunkDecoder decoder;
    ASSERT_TRUE(decoder.Allocate(64u << 10));
    ASSERT_TRUE(decoder.DecodeChunk(first, Bytes(stream) + first.headerSize));
    EXPECT_FALSE(decoder.DecodeChunk(zeros, data));
    ::munmap(pages, 2 * page);
}

// LzmaStream on an LZMA stream with the properties byte of `options`: its
// input at once and in runs of 1, 5 and 4096 bytes alike, and alike to
// liblzma where it takes the properties; `takes` says whether it decodes.
std::uint8_t PropertiesByte(const Options& options) {
    return static_cast<std::uint8_t>((options.pb * 5 + options.lp) * 9 + options.lc);
}

void ExpectLzmaAgreement(const std::string& stream, std::uint64_t unpackSize, const Options& options,
                         const std::string& what, bool takes) {
    const std::uint8_t properties = PropertiesByte(options);
    for (const size_t run : {1, 5, 4096})
        EXPECT_EQ(lzma2_differential::CheckLzma(Bytes(stream), stream.size(), unpackSize, properties, run), "")
            << what << ", runs of " << run;
    lzma::Properties read;
    ASSERT_TRUE(lzma::ReadProperties(properties, read));
    std::string out;
    EXPECT_EQ(lzma2_differential::OwnLzmaDecodes(Bytes(stream), stream.size(), unpackSize, read, 0, out), takes)
        << what;
}

TEST(LzmaStream, DecodesWhatLiblzmaWritesAlike) {
    const Options options[] = {{}, {0, 2, 0, 6}, {4, 0, 4, 6}, {1, 3, 0, 9}, {3, 0, 2, 0}};
    for (const Sample& sample : Samples())
        for (const Options& option : options)
            ExpectLzmaAgreement(Lzma2(sample.data, option, LZMA_FILTER_LZMA1), sample.data.size(), option,
                                std::string(sample.name) + " lc=" + std::to_string(option.lc) +
                                    " lp=" + std::to_string(option.lp) + " pb=" + std::to_string(option.pb),
                                true);
    ExpectLzmaAgreement(Lzma2("", {}, LZMA_FILTER_LZMA1), 0, {}, "empty", true);
}

// Damage anywhere in an LZMA stream (a changed byte, a stream cut short, a
// wrong size claimed) is refused exactly when liblzma refuses it.
TEST(LzmaStream, RefusesDamageAsLiblzmaDoes) {
    const std::string data = Text(30000) + Random(10000, 3) + Text(20000);
    const Options option{1, 3, 0, 6};
    const std::string stream = Lzma2(data, option, LZMA_FILTER_LZMA1);
    for (size_t at = 0; at < stream.size(); at += 1 + at / 16) {
        for (const std::uint8_t change : {0x01, 0x80}) {
            std::string damaged = stream;
            damaged[at] = static_cast<char>(damaged[at] ^ change);
            const std::string what = "byte " + std::to_string(at) + " ^ " + std::to_string(change);
            for (const size_t run : {0, 3})
                EXPECT_EQ(lzma2_differential::CheckLzma(Bytes(damaged), damaged.size(), data.size(),
                                                        PropertiesByte(option), run),
                          "")
                    << what;
        }
    }
    for (size_t size = 0; size < stream.size(); size += size + 5 < stream.size() ? 1 + size / 8 : 1)
        ExpectLzmaAgreement(stream.substr(0, size), data.size(), option, "cut to " + std::to_string(size), false);
    for (const std::uint64_t claimed : {std::uint64_t{0}, data.size() - 1})
        ExpectLzmaAgreement(stream, claimed, option, "claiming " + std::to_string(claimed), false);
    // With its end mark the stream says where it ends: a larger claim is refused.
    ExpectLzmaAgreement(stream, data.size() + 1, option, "claiming one more", false);
    // Matches from further back than the dictionary (64 KiB here) are refused.
    const std::string far = Random(100000, 4) + Random(100000, 4);
    ExpectLzmaAgreement(Lzma2(far, {3, 0, 2, 6, 1u << 20}, LZMA_FILTER_LZMA1), far.size(), {}, "far matches", false);
}

// A wide stream of tests/archive/lzma_symbols.py (lc 8, lp 4, pb 2) and
// the size its coder claims.
std::pair<std::string, std::uint64_t> Wide(const std::string& expression) {
    const std::string path = ToolOutputPath("wide-stream");
    const std::string command =
        "python3 -c 'import sys, struct; sys.path.insert(0, sys.argv[1]); import lzma_symbols; "
        "stream, size = " +
        expression +
        "; open(sys.argv[2], \"wb\").write(struct.pack(\"<Q\", size) + stream)' "
        "'" QINGLAN_SOURCE_DIR "/tests/archive' '" +
        path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    std::uint64_t size = 0;
    if (bytes.size() >= 8) std::memcpy(&size, bytes.data(), 8);
    return {bytes.size() >= 8 ? bytes.substr(8) : std::string(), size};
}

// LZMA of lc 8 and lp 4, which liblzma refuses: the sound stream (with and
// without its end mark) decodes to its text with the input in any runs; the
// streams no encoder writes are refused, as 7-Zip refuses them.
TEST(LzmaStream, TakesWideLiteralCodersByTheRules) {
    const Options wide{8, 4, 2, 6};
    const auto [text, textSize] = Wide("lzma_symbols.text(4000), 0");
    ASSERT_EQ(text.size(), 4000u);
    for (const char* endMark : {"False", "True"}) {
        const auto [stream, size] = Wide(std::string("lzma_symbols.wide_sound(") + endMark + "), 4000");
        ExpectLzmaAgreement(stream, size, wide, std::string("sound, end mark ") + endMark, true);
        std::string out;
        lzma::Properties properties{8, 4, 2};
        EXPECT_TRUE(lzma2_differential::OwnLzmaDecodes(Bytes(stream), stream.size(), size, properties, 1, out));
        EXPECT_TRUE(out == text);
    }
    for (const char* name :
         {"match-before-start", "short-rep-first", "code-left-over", "end-mark-early", "size-beyond", "cut-short"}) {
        const auto [stream, size] = Wide(std::string("lzma_symbols.WIDE_CASES[\"") + name + "\"]()");
        ASSERT_FALSE(stream.empty()) << name;
        ExpectLzmaAgreement(stream, size, wide, name, false);
    }
}

// Where a block's output goes: counted, and the stop flag set once a first
// piece has come, as a Cancel pressed while the block decodes.
class StopsAfterFirstOutput final : public BlockOutput {
public:
    explicit StopsAfterFirstOutput(std::atomic<bool>& stop) : stop_(stop) {}
    std::uint8_t* Room(size_t& room) override {
        room = sizeof room_;
        return room_;
    }
    void Filled(size_t size) override {
        received += size;
        stop_ = true;
    }
    std::uint64_t received = 0;

private:
    std::atomic<bool>& stop_;
    std::uint8_t room_[4096];
};

// A Cancel while a block decodes stops it after the chunk it is in, long
// before the block's end: the block holds 8 MiB in chunks of at most 2 MiB.
TEST(Lzma2BlockDecoder, StopsWithinTheBlockOnCancel) {
    const std::string data = Text(8u << 20);
    const std::string stream = Lzma2(data, {3, 0, 2, 0});
    const int fd = MemoryFile(Bytes(stream), stream.size());
    Lzma2BlockDecoder decoder;
    ASSERT_TRUE(decoder.Allocate(64u << 10));
    std::atomic<bool> stop{false};
    StopsAfterFirstOutput output(stop);
    std::uint64_t unpacked = 0;
    EXPECT_EQ(decoder.Decode({fd, 0, stream.size(), UINT64_MAX, data.size()}, output, unpacked, stop),
              Lzma2BlockDecoder::Result::Stopped);
    EXPECT_GT(output.received, 0u);
    EXPECT_LE(output.received, 2u << 20);
}

}  // namespace
