/*
 * Tests the extraction wrapper against a library image read from the build tree, loaded from
 * memory and put in the global ArchiverLibrary for each test, with the previous value put back
 * afterwards. The tests read back the command text the loaded library recorded, the order of
 * switches, how printed output becomes a result of 0, 1 or 2, which paths are refused before any
 * command runs, and how progress notices reach the callback. The global ArchiverLibrary and
 * ArchiverProgressCallback are shared between tests, as is progressSeen.
 */
#include "support/archive/archiver_wrapper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "support/archive/archiver_library.h"
#include "support/archive/in_memory_dll.h"

namespace qinglan {
namespace {

// A stand-in archiver library, mapped by the loader in the place of the real
// one: it records the command it gets and answers with a chosen output.
class FakeArchiver : public ::testing::Test {
protected:
    // Output is reset to empty, which is judged 0, and notices are turned off, so each test starts
    // from the same library state.
    void SetUp() override {
        std::ifstream in(QINGLAN_BINARY_DIR "/tests/loader_images/libqinglan_loader_fake_archiver.so",
                         std::ios::binary);
        const std::vector<unsigned char> image(std::istreambuf_iterator<char>(in), {});
        fake_ = LoadDllFromMemory(image.data(), image.size());
        ASSERT_NE(fake_, nullptr);
        saved_ = ArchiverLibrary;
        ArchiverLibrary = fake_;
        SetOutput("");
        SetNotice(false, 0, 0, 0);
    }
    // The global is put back before the module is freed, so it never points at a freed image.
    void TearDown() override {
        ArchiverLibrary = saved_;
        FreeInMemoryDll(fake_);
    }

    // Looks up an exported routine by name and casts it, so the template argument must match the
    // export's real signature.
    template <typename Routine>
    Routine Call(const char* name) {
        return reinterpret_cast<Routine>(GetInMemoryDllProc(fake_, name));
    }
    std::string LastCommand() { return Call<const char* (*)()>("FakeLastCommand")(); }
    int Commands() { return Call<int (*)()>("FakeCommandCount")(); }
    int Kills() { return Call<int (*)()>("FakeKillCount")(); }
    void SetOutput(const char* text) { Call<void (*)(const char*)>("FakeSetOutput")(text); }
    void SetNotice(int wanted, std::uint32_t state, std::int32_t size, std::int32_t written) {
        Call<void (*)(int, std::uint32_t, std::int32_t, std::int32_t)>("FakeSetNotice")(wanted, state, size, written);
    }

    InMemoryDll* fake_ = nullptr;
    InMemoryDll* saved_ = nullptr;
};

// The callback is a plain function pointer and cannot capture state, so what it sees goes into
// this namespace-level vector.
std::int32_t RecordProgress(std::int32_t state, std::int32_t percent);
std::vector<std::pair<std::int32_t, std::int32_t>> progressSeen;
std::int32_t RecordProgress(std::int32_t state, std::int32_t percent) {
    progressSeen.emplace_back(state, percent);
    return 0;
}

// Each case returns 0 because the output is empty. With no callback the wrapper forces no-hide, so
// -hide never appears. Overwrite 1, 2, 3 and 4 give -aoa, -aos, -aou and -aot; answer 1, 3, 5 and
// 2 give -y, -a, -q and -n; any other value adds nothing.
TEST_F(FakeArchiver, CommandTexts) {
    const std::vector<Text> noList;
    const struct {
        const char* what;
        std::function<int()> extract;
        const char* command;
    } cases[] = {
        {"only the owner, the archive and the folder", [] { return ExtractArchive(7, "/d/pkg.7z", "/games/x"); },
         "x \"/d/pkg.7z\" -o\"/games/x\" -r"},
        {"the installation's arguments",
         [&] { return ExtractArchive(7, "/d/pkg.7z", "/games/x", "", noList, false, 1, 1, true, true); },
         "x \"/d/pkg.7z\" -o\"/games/x\" -r -aoa -y -mmt"},
        {"a callback, no-hide false, multi-thread",
         [&] { return ExtractArchive(7, "/a b/p.zip", "/o", "", noList, false, 0, 0, false, true, RecordProgress); },
         "x \"/a b/p.zip\" -o\"/o\" -r -hide -mmt"},
        {"no callback forces no-hide",
         [&] { return ExtractArchive(7, "/p.zip", "/o", "", noList, true, 0, 0, false, false); },
         "x \"/p.zip\" -o\"/o\""},
        {"overwrite 5 and answer 6 add nothing",
         [&] { return ExtractArchive(7, "/p.zip", "/o", "", noList, true, 5, 6, true, false); },
         "x \"/p.zip\" -o\"/o\""},
        {"every option",
         [&] {
             return ExtractArchive(7, "/p.zip", "/o", "secret", {"a/*.txt", "b c"}, false, 2, 3, false, true,
                                   RecordProgress);
         },
         "x \"/p.zip\" -o\"/o\" -psecret -i!\"a/*.txt\" -i!\"b c\" -r -aos -a -hide -mmt"},
        {"the other modes", [&] { return ExtractArchive(7, "/p.zip", "/o", "", noList, true, 3, 5, true, false); },
         "x \"/p.zip\" -o\"/o\" -aou -q"},
        {"GBK paths pass unchanged",
         [&] {
             return ExtractArchive(7, "/\xD6\xD0\xCE\xC4.7z", "/\xB0\xB2\xD7\xB0", "", noList, true, 4, 2, true, false);
         },
         "x \"/\xD6\xD0\xCE\xC4.7z\" -o\"/\xB0\xB2\xD7\xB0\" -aot -n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.extract(), 0) << c.what;
        EXPECT_EQ(LastCommand(), c.command) << c.what;
    }
    // The kill count goes up once per extraction, so it equals the number of cases.
    EXPECT_EQ(Kills(), static_cast<int>(std::size(cases)));
}

TEST_F(FakeArchiver, SwitchesAloneFollowTheFixedOrder) {
    // The order is fixed: -p, each -i! pattern in quotes, -r, the overwrite switch, the answer
    // switch, -hide, then -mmt. Each switch starts with a space.
    EXPECT_EQ(BuildExtractSwitches("", {}, false, 1, 1, true, true), " -r -aoa -y -mmt");
    EXPECT_EQ(BuildExtractSwitches("pw", {"x"}, true, 4, 5, false, false), " -ppw -i!\"x\" -aot -q -hide");
    // When every option is off the result is empty, with no leading space.
    EXPECT_EQ(BuildExtractSwitches("", {}, true, 0, 0, true, false), "");
}

// Matching ignores case. "error:" gives 1. "operation aborted" or "break signaled" gives 2, and it
// wins over an error wherever it stands. A bare "error" gives 0.
TEST_F(FakeArchiver, OutputJudging) {
    const struct {
        const char* output;
        int result;
    } cases[] = {
        {"", 0},
        {"Everything is Ok\n", 0},
        {"Error: CRC Failed : a.txt\n", 1},
        {"ERROR: cannot open\n", 1},
        {"eRRoR:x", 1},
        {"error without colon", 0},
        {"Operation aborted\n", 2},
        {"OPERATION ABORTED", 2},
        {"Break Signaled", 2},
        {"BREAK SIGNALED\nError: x\n", 2},
        {"Error: x\nOperation aborted\n", 2},
        {"\xB4\xED\xCE\xF3 error:", 1},
        // "r:" here is not "error:": the search never starts inside a double-byte character.
        {"\x81"
         "error:",
         0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeArchiverOutput(c.output), c.result) << c.output;
        // The same text coming from the library gives ExtractArchive the same result, so the call
        // returns this judgment.
        SetOutput(c.output);
        EXPECT_EQ(ExtractArchive(0, "/p.7z", "/o"), c.result) << c.output;
    }
}

// A double quote in a path or pattern, or a space in the password, returns 1 before the library is
// called, so the command count stays the same. A single quote passes, and a space inside a pattern
// passes because patterns are quoted.
TEST_F(FakeArchiver, PathsThatWouldChangeTheCommandAreRefused) {
    const int before = Commands();
    EXPECT_EQ(ExtractArchive(0, "/d/pkg\" -o\"/etc.7z", "/o"), 1);
    EXPECT_EQ(ExtractArchive(0, "/d/pkg.7z", "/o\" -o\"/etc"), 1);
    EXPECT_EQ(ExtractArchive(0, "/d/pkg.7z", "/o", "a b"), 1);
    EXPECT_EQ(ExtractArchive(0, "/d/pkg.7z", "/o", "", {"x\" -o\"/etc"}), 1);
    EXPECT_EQ(Commands(), before);
    EXPECT_EQ(ExtractArchive(0, "/d/pkg.7z", "/o", "a'b"), 0);
    EXPECT_EQ(Commands(), before + 1);
}

TEST_F(FakeArchiver, ProgressNoticesReachTheCallback) {
    progressSeen.clear();
    // State 1 with 300 of 1200 bytes written reports 300 × 100 / 1200 = 25.
    SetNotice(1, 1, 1200, 300);
    ExtractArchive(0, "/p.7z", "/o", "", {}, false, 0, 0, false, false, RecordProgress);
    ASSERT_EQ(progressSeen.size(), 1u);
    EXPECT_EQ(progressSeen[0], std::make_pair(1, 25));

    // State 2 reports 0 and the record is not read (the fake passes none).
    progressSeen.clear();
    SetNotice(1, 2, 0, 0);
    ExtractArchive(0, "/p.7z", "/o", "", {}, false, 0, 0, false, false, RecordProgress);
    ASSERT_EQ(progressSeen.size(), 1u);
    EXPECT_EQ(progressSeen[0], std::make_pair(2, 0));

    // Without a callback the notice is answered and nothing else happens.
    progressSeen.clear();
    SetNotice(1, 1, 1200, 300);
    ExtractArchive(0, "/p.7z", "/o");
    EXPECT_TRUE(progressSeen.empty());
    // An extraction without a callback leaves the global callback null.
    EXPECT_EQ(ArchiverProgressCallback, nullptr);
}

// The percent is written × 100 / size, truncated, so 1 of 3 gives 33. A size of 0 counts as
// complete (100). Equal sizes at the int32 maximum give 100, so the product does not overflow. The
// quotient for 1 and the maximum comes back as 2147483647.
TEST(ArchiverProgress, Percentages) {
    const struct {
        std::int32_t size, written, percent;
    } cases[] = {
        {1200, 300, 25},
        {1200, 0, 0},
        {1200, 1200, 100},
        {3, 1, 33},
        {3, 2, 66},
        {0, 0, 100},  // an empty file is complete
        {2147483647, 2147483647, 100},
        {1, 2147483647, 2147483647},
    };
    for (const auto& c : cases) {
        ArchiveProgressInfo info{};
        info.fileSize = c.size;
        info.writtenSize = c.written;
        EXPECT_EQ(ArchiverProgressPercent(info), c.percent) << c.size << " " << c.written;
    }
    ArchiverProgressCallback = nullptr;
    ArchiveProgressInfo info{};
    // With no callback set, a notice is still answered with 1.
    EXPECT_EQ(HandleArchiverProgress(0, 0, 1, &info), 1);
    progressSeen.clear();
    ArchiverProgressCallback = RecordProgress;
    info.fileSize = 1200;
    info.writtenSize = 300;
    // ArchiverProc leads to the same handling as HandleArchiverProgress. State 2 reports 0 without
    // reading the record, so a null record is accepted.
    EXPECT_EQ(ArchiverProc(0, 0, 1, &info), 1);
    EXPECT_EQ(HandleArchiverProgress(0, 0, 2, nullptr), 1);
    EXPECT_EQ(progressSeen, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 25}, {2, 0}}));
    ArchiverProgressCallback = nullptr;
}

// With no mapped library the wrapper returns 1 instead of running a command.
TEST(ArchiverWrapper, WithoutAMappedLibraryTheExtractionFails) {
    InMemoryDll* saved = ArchiverLibrary;
    ArchiverLibrary = nullptr;
    EXPECT_EQ(ExtractArchive(0, "/p.7z", "/o"), 1);
    ArchiverLibrary = saved;
}

}  // namespace
}  // namespace qinglan
