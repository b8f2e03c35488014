// 7z packages whose headers claim far more than they hold, extracted as the
// installation extracts its package: each is refused as damaged (1), quickly,
// and the process's memory grows by little more than the header's own size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/temp_folder.h"
#include "support/archive/archiver_library.h"
#include "support/archive/archiver_wrapper.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace qinglan::testing;

const std::string kMakeHostile7z = QINGLAN_SOURCE_DIR "/tests/archive/make_hostile_7z.py";
constexpr std::uint64_t kMiB = 1u << 20;

// Under AddressSanitizer, memory counts differently: its allocator keeps
// freed blocks for a while and marks every allocation in a shadow map.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QINGLAN_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(QINGLAN_ADDRESS_SANITIZER)
std::uint64_t MemoryBound(std::uint64_t headerMiB) { return (3 * headerMiB + 96) * kMiB; }
#else
std::uint64_t MemoryBound(std::uint64_t headerMiB) { return (headerMiB + 40) * kMiB; }
#endif

// A field of /proc/self/status, in KiB.
std::uint64_t StatusKiB(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1));
    return 0;
}

// How far this process's resident memory rose above its level at the start
// while `work` ran.
template <typename Work>
std::uint64_t PeakGrowth(Work work) {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
    const std::uint64_t before = StatusKiB("VmRSS");
    work();
    const std::uint64_t peak = StatusKiB("VmHWM");
    return peak > before ? (peak - before) * 1024 : 0;
}

class HostileSevenZip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadArchiverDll()); }
    static void TearDownTestSuite() { UnloadArchiverDll(); }

    // The installation's call: " -r -aoa -y -mmt", its dialog shown.
    int Extract(const fs::path& archive) {
        return ExtractArchive(0, Utf8ToGbk(archive.string()), Utf8ToGbk(out_.string()), "", {}, false, 1, 1, true,
                              true);
    }

    TempFolder temp_;
    const fs::path out_ = temp_.Path() / "out";
};

struct HostileCase {
    const char* name;
    std::uint64_t headerMiB;  // what its header decodes to: the memory a reader cannot avoid
};

void PrintTo(const HostileCase& hostile, std::ostream* out) { *out << hostile.name; }

class HostileHeaders : public HostileSevenZip, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileHeaders, AreDamageWithMemoryAboutTheHeaderSize) {
    const HostileCase& hostile = GetParam();
    const fs::path archive = temp_.Path() / "hostile.7z";
    RunTool("python3 " + Quoted(kMakeHostile7z) + " " + hostile.name + " " + Quoted(archive));
    int result = -1;
    const std::uint64_t growth = PeakGrowth([&] { result = Extract(archive); });
    EXPECT_EQ(result, 1);
    EXPECT_LT(growth, MemoryBound(hostile.headerMiB)) << growth / kMiB << " MiB";
    EXPECT_TRUE(!fs::exists(out_) || fs::is_empty(out_));
}

INSTANTIATE_TEST_SUITE_P(Claims, HostileHeaders,
                         ::testing::Values(HostileCase{"files-2^30", 128}, HostileCase{"files-2^26", 8},
                                           HostileCase{"folders-2^26", 64}, HostileCase{"pack-streams-2^26", 64},
                                           HostileCase{"coders-2^30", 1}, HostileCase{"coder-streams-2^20", 1},
                                           HostileCase{"bind-pairs", 1}, HostileCase{"substreams-2^40", 4},
                                           HostileCase{"digests-2^20", 2}, HostileCase{"empty-stream-bits", 12},
                                           HostileCase{"names-2^40", 32}, HostileCase{"attributes-2^24", 34},
                                           HostileCase{"times-2^24", 34}, HostileCase{"header-size-claim", 0},
                                           HostileCase{"bcj2-sizes-2^50", 0}, HostileCase{"bcj2-short-main", 0}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// Sound headers over LZMA2 streams that no encoder writes, in a plain LZMA2
// folder (decoded in blocks) and behind the x86 filter (decoded as one
// stream): a match that reaches before the data's start, a one-byte repeat
// with nothing to repeat, a range coder that ends with a value left over,
// and a last chunk whose data are zeros, which only the bound on the input
// stops (its stream ends where the reader's buffer does). Likewise LZMA
// streams of lc 8 and lp 4 (the own LzmaStream's, which liblzma refuses),
// plain and behind the x86 filter: besides those, an end mark before the
// claimed size, a size beyond what the stream gives, and a stream cut short.
// Each is damage, as `7z x` finds it, though the file carries no checksum
// that would tell it.
TEST_F(HostileSevenZip, StreamsNoEncoderWritesAreDamage) {
    const struct {
        std::vector<const char*> folders, streams;
    } kinds[] = {
        {{"lzma2", "x86"}, {"match-before-start", "short-rep-first", "code-left-over", "zero-data"}},
        {{"wide-lzma", "wide-x86"},
         {"match-before-start", "short-rep-first", "code-left-over", "end-mark-early", "size-beyond", "cut-short"}}};
    for (const auto& kind : kinds) {
        for (const char* folder : kind.folders) {
            for (const char* stream : kind.streams) {
                const std::string name = std::string(folder) + "-" + stream;
                const fs::path archive = temp_.Path() / (name + ".7z");
                RunTool("python3 " + Quoted(kMakeHostile7z) + " " + name + " " + Quoted(archive));
                for (bool multiThread : {true, false}) {
                    EXPECT_EQ(ExtractArchive(0, Utf8ToGbk(archive.string()), Utf8ToGbk(out_.string()), "", {}, false, 1,
                                             1, true, multiThread),
                              1)
                        << name << " " << multiThread;
                    fs::remove_all(out_);
                }
            }
        }
    }
}

// The generator's archives are refused for their claims, not for their form:
// its sound archive extracts, and so do its sound LZMA streams of lc 8 and
// lp 4 (with and without an end mark, behind the x86 filter) and its header
// packed so.
TEST_F(HostileSevenZip, SoundArchiveOfTheSameMakeExtracts) {
    const fs::path archive = temp_.Path() / "sound.7z";
    RunTool("python3 " + Quoted(kMakeHostile7z) + " sound " + Quoted(archive));
    ASSERT_EQ(Extract(archive), 0);
    EXPECT_EQ(ReadFile(out_ / "hello.txt"), "hello world");
    const fs::path textFile = temp_.Path() / "text.txt";
    RunTool(
        "python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import lzma_symbols; "
        "open(sys.argv[2], \"wb\").write(lzma_symbols.text(4000))' " +
        Quoted(fs::path(kMakeHostile7z).parent_path()) + " " + Quoted(textFile));
    const std::string text = ReadFile(textFile);
    ASSERT_EQ(text.size(), 4000u);
    for (const char* name : {"wide-lzma-sound", "wide-lzma-sound-end-mark", "wide-x86-sound", "wide-header"}) {
        const fs::path wide = temp_.Path() / (std::string(name) + ".7z");
        RunTool("python3 " + Quoted(kMakeHostile7z) + " " + name + " " + Quoted(wide));
        fs::remove_all(out_);
        for (bool multiThread : {true, false}) {
            EXPECT_EQ(ExtractArchive(0, Utf8ToGbk(wide.string()), Utf8ToGbk(out_.string()), "", {}, false, 1, 1, true,
                                     multiThread),
                      0)
                << name;
            if (std::string(name) == "wide-header")
                EXPECT_EQ(ReadFile(out_ / "hello.txt"), "hello world");
            else
                EXPECT_EQ(ReadFile(out_ / "text.txt"), text) << name;
        }
    }
}

// No entry's data is dropped without an error: a file with data is a file
// whatever its attributes say (as 7-Zip reads it), and a file named after
// the output folder itself cannot be made, which the result says.
TEST_F(HostileSevenZip, NoDataIsDroppedWithoutAnError) {
    const struct {
        const char* name;
        int result;
    } cases[] = {{"folder-attribute-with-data", 0}, {"dot-name", 1}};
    for (const auto& odd : cases) {
        const fs::path archive = temp_.Path() / "odd.7z";
        RunTool("python3 " + Quoted(kMakeHostile7z) + " " + odd.name + " " + Quoted(archive));
        fs::remove_all(out_);
        EXPECT_EQ(Extract(archive), odd.result) << odd.name;
        EXPECT_EQ(Tree(out_), (FolderTree{{"hello.txt", {'f', "hello world", 0644}}})) << odd.name;
    }
}

// A real package whose header is damaged or cut off is damage, whichever
// thread count extracts it.
TEST_F(HostileSevenZip, DamagedOrMissingHeaderIsDamage) {
    const fs::path source = temp_.Path() / "source";
    WriteSampleTree(source);
    const fs::path whole = temp_.Path() / "whole.7z";
    RunTool("cd " + Quoted(source) + " && 7z a " + Quoted(whole) + " .");
    const auto size = fs::file_size(whole);
    const fs::path flipped = temp_.Path() / "flipped.7z", cut = temp_.Path() / "cut.7z";
    fs::copy_file(whole, flipped);
    fs::copy_file(whole, cut);
    {
        std::fstream file(flipped, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(static_cast<std::streamoff>(size - 20));
        const char byte = static_cast<char>(file.get() ^ 0x40);
        file.seekp(static_cast<std::streamoff>(size - 20));
        file.put(byte);
    }
    fs::resize_file(cut, size - 40);
    for (const fs::path& archive : {flipped, cut}) {
        for (bool multiThread : {true, false}) {
            EXPECT_EQ(ExtractArchive(0, archive.string(), out_.string(), "", {}, false, 1, 1, true, multiThread), 1)
                << archive << " " << multiThread;
            fs::remove_all(out_);
        }
    }
}

}  // namespace
}  // namespace qinglan
