// The real archiver library, mapped from the program's data, extracting real
// archives made at test time by 7z, tar and Python.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/temp_folder.h"
#include "platform/runtime/top_level_windows.h"
#include "support/archive/archiver_library.h"
#include "support/archive/archiver_wrapper.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace qinglan::testing;

// Programs and shared libraries of this system: x86 machine code, which
// 7-Zip packs through its branch filters.
const char* const kMachineCode[] = {"/usr/bin/bash", "/usr/lib/x86_64-linux-gnu/libc.so.6",
                                    "/usr/lib/x86_64-linux-gnu/liblzma.so.5", "/usr/lib/x86_64-linux-gnu/libz.so.1"};

// What a shell command writes to its standard output.
std::string ToolOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        ::pclose(pipe);
    }
    return output;
}

// The sizes of a 7z archive's pack streams, in the file's order, from its
// header (written without compression: 7z a -mhc=off).
std::vector<std::uint64_t> PackStreamSizes(const fs::path& archive) {
    const std::string bytes = ReadFile(archive);
    std::uint64_t headerOffset = 0;
    for (int i = 7; i >= 0; --i) headerOffset = (headerOffset << 8) | static_cast<std::uint8_t>(bytes.at(12 + i));
    size_t at = 32 + headerOffset;
    auto number = [&] {
        const std::uint8_t first = static_cast<std::uint8_t>(bytes.at(at++));
        int extra = 0;
        while (extra < 8 && (first & (0x80 >> extra))) ++extra;
        std::uint64_t value = 0;
        for (int i = 0; i < extra; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(bytes.at(at++))} << (8 * i);
        return extra < 8 ? value | (std::uint64_t{first & (0xFFu >> (extra + 1))} << (8 * extra)) : value;
    };
    // Header, main streams, pack info: their position, count and sizes.
    EXPECT_EQ(bytes.substr(at, 3), std::string("\x01\x04\x06"));
    at += 3;
    number();
    std::vector<std::uint64_t> sizes(number());
    EXPECT_EQ(bytes.at(at++), '\x09');
    for (std::uint64_t& size : sizes) size = number();
    return sizes;
}

class ArchiverExtraction : public ArchiverLibraryTest {
protected:
    void AddBulk() { AddBulkFiles(source_); }
    void AddMachineCode() {
        for (const char* file : kMachineCode) fs::copy_file(file, source_ / "bin" / fs::path(file).filename());
    }

    fs::path Make7z(const std::string& name, const std::string& switches) {
        const fs::path archive = temp_.Path() / name;
        RunTool("cd " + Quoted(source_) + " && 7z a " + switches + " " + Quoted(archive) + " .");
        return archive;
    }

    // The source tree packed by 7z with each set of switches extracts whole,
    // on several threads and on one.
    void ExpectEachPackingExtracts(std::initializer_list<const char*> packings) {
        for (const char* switches : packings) {
            const fs::path archive = Make7z("packed.7z", switches);
            for (bool multiThread : {true, false}) {
                ASSERT_EQ(Extract(archive, multiThread), 0) << switches;
                ExpectSameTree();
                fs::remove_all(out_);
            }
            fs::remove(archive);
        }
    }

    void ExpectSameTree() {
        EXPECT_EQ(Tree(out_), Tree(source_)) << "extracted:\n" << Describe(Tree(out_));
        struct stat status;
        ASSERT_EQ(::stat((out_ / "readme.txt").c_str(), &status), 0);
        EXPECT_EQ(status.st_mtime, kSampleFileTime);
    }
};

TEST_F(ArchiverExtraction, SevenZipOfOneBlock) {
    const fs::path archive = Make7z("one.7z", "-mmt=1");
    ASSERT_EQ(Extract(archive), 0);
    ExpectSameTree();
    fs::remove_all(out_);
    ASSERT_EQ(Extract(archive, false), 0);
    ExpectSameTree();
}

TEST_F(ArchiverExtraction, SevenZipOfManyBlocks) {
    AddBulk();
    const fs::path archive = Make7z("many.7z", "-m0=lzma2 -md=256k -mmt=4");
    ASSERT_EQ(Extract(archive), 0);
    ExpectSameTree();
    fs::remove_all(out_);
    ASSERT_EQ(Extract(archive, false), 0);
    ExpectSameTree();
}

// The library decodes LZMA2 itself: blocks whose literals take other
// context bits, and a block that begins with stored data which later
// matches copy from (the stored chunks go out before the decoder has them).
TEST_F(ArchiverExtraction, SevenZipOfUnusualBlocks) {
    const std::string random = RandomBytes(300000, 5);
    WriteFile(source_ / "twice.bin", random + random);
    AddBulk();
    ExpectEachPackingExtracts(
        {"-m0=lzma2:lc=0:lp=2:pb=0 -md=256k -mmt=4", "-m0=lzma2:lc=4:pb=4 -md=256k -mmt=4", "-mx=5 -ms=off"});
}

TEST_F(ArchiverExtraction, SevenZipOfManyFoldersAndStoredData) {
    AddBulk();
    for (const char* switches : {"-ms=off -mmt=4", "-mx=0", "-ms=e -mmt=2"}) {
        const fs::path archive = Make7z("folders.7z", switches);
        ASSERT_EQ(Extract(archive), 0) << switches;
        ExpectSameTree();
        fs::remove_all(out_);
        fs::remove(archive);
    }
}

// An archive made from a stream holds one file without a name (and with the
// type bits of a pipe): it is extracted under the package's name without its
// extension, as 7-Zip names it, on this library's own road and on
// libarchive's.
TEST_F(ArchiverExtraction, SevenZipFromAStreamIsNamedAfterThePackage) {
    const struct {
        const char* archive;
        const char* file;
    } names[] = {{"package.7z", "package"}, {"package", "package~"}};
    for (const char* coder : {"-m0=lzma2", "-m0=PPMd"}) {
        for (const auto& name : names) {
            // 7z adds ".7z" to a name without an extension.
            const fs::path made = temp_.Path() / "made.7z", archive = temp_.Path() / name.archive;
            RunTool("printf 'streamed data' | 7z a -si " + std::string(coder) + " " + Quoted(made));
            fs::rename(made, archive);
            fs::remove_all(out_);
            EXPECT_EQ(Extract(archive), 0) << coder << " " << name.archive;
            EXPECT_EQ(Tree(out_), (FolderTree{{name.file, {'f', "streamed data", 0600}}}))
                << coder << " " << name.archive << "\n"
                << Describe(Tree(out_));
            fs::remove(archive);
        }
    }
}

// Coders this library does not decode itself go to libarchive.
TEST_F(ArchiverExtraction, SevenZipOfOtherMethods) { ExpectEachPackingExtracts({"-m0=lzma", "-m0=PPMd", "-mf=BCJ"}); }

// Programs go through 7-Zip's x86 branch filters: BCJ after LZMA2 at -mx5,
// BCJ2's four streams at -mx9 (several such folders on several threads, or
// beside solid blocks of text), BCJ after LZMA on request.
TEST_F(ArchiverExtraction, SevenZipOfMachineCode) {
    fs::create_directories(source_ / "bin");
    AddMachineCode();
    const struct {
        const char* switches;
        const char* method;
    } packings[] = {{"-mx5", "BCJ LZMA2"},
                    {"-mx9", "BCJ2 LZMA2"},
                    {"-mx9 -mmt=4 -ms=off", "BCJ2 LZMA2"},
                    {"-mx9 -mmt=4 -ms=1m -md=256k", "BCJ2 LZMA2"},
                    {"-m0=lzma -mf=BCJ", "BCJ LZMA:"}};
    for (const auto& packing : packings) {
        const fs::path archive = Make7z("code.7z", packing.switches);
        EXPECT_NE(ToolOutput("7z l -slt " + Quoted(archive)).find(std::string("Method = ") + packing.method),
                  std::string::npos)
            << packing.switches;
        for (bool multiThread : {true, false}) {
            ASSERT_EQ(Extract(archive, multiThread), 0) << packing.switches;
            ExpectSameTree();
            fs::remove_all(out_);
        }
        fs::remove(archive);
    }
}

// Bytes thick with branch opcodes (E8, E9, 0F 8x) and target high bytes (00,
// FF), so that branches stand across every edge of the buffers the x86
// filters decode through, in every state the filters keep; the file ends
// inside a branch.
std::string DenseBranches(size_t size) {
    static const std::uint8_t kBytes[] = {0xE8, 0xE9, 0xE8, 0xE9, 0x00, 0xFF, 0x00, 0xFF, 0x0F, 0x85};
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        const std::uint32_t pick = state >> 16;
        byte = static_cast<char>(pick % 8 == 0 ? (pick >> 8) & 0xFF : kBytes[(pick >> 3) % sizeof kBytes]);
    }
    bytes[size - 3] = static_cast<char>(0xE8);
    return bytes;
}

TEST_F(ArchiverExtraction, SevenZipOfBranchesOnEveryBufferEdge) {
    fs::create_directories(source_ / "bin");
    WriteFile(source_ / "bin" / "dense.bin", DenseBranches((3u << 20) + 7));
    ExpectEachPackingExtracts({"-mf=BCJ", "-m0=lzma -mf=BCJ", "-mf=BCJ2"});
}

// How many LZMA2 blocks (chunks that reset the dictionary) the stream at
// `at` of the file's bytes holds, by a walk of its chunk headers.
int Lzma2Blocks(const std::string& bytes, size_t at) {
    int blocks = 0;
    for (;;) {
        const auto byte = [&](size_t i) { return static_cast<std::uint8_t>(bytes.at(at + i)); };
        const std::uint8_t control = byte(0);
        if (control == 0) return blocks;
        if (control == 1 || control >= 0xE0) ++blocks;
        if (control < 0x80) {
            at += 3 + ((size_t{byte(1)} << 8) | byte(2)) + 1;
            continue;
        }
        at += 5 + ((size_t{byte(3)} << 8) | byte(4)) + 1 + (control >= 0xC0);
    }
}

// Many LZMA2 blocks behind one x86 filter decode on several threads: real
// programs, and branch-dense bytes whose branches stand across every block's
// edge, followed either by more branches than the decoder looks through for
// a point where the filter settles, or by few.
TEST_F(ArchiverExtraction, SevenZipOfMachineCodeInManyBlocks) {
    constexpr size_t kBlock = 1u << 20;
    const std::string switches = "-m0=BCJ -m1=LZMA2:d=1m:c=1m -mmt=4 -mhc=off";
    AddMachineCode();
    const fs::path edges = source_ / "bin" / "edges.bin";
    WriteFile(edges, DenseBranches(8 * kBlock + 7));
    // Where the file stands in the folder's output, from a first packing.
    std::uint64_t offset = 0;
    {
        const std::string listing = ToolOutput("7z l -slt " + Quoted(Make7z("first.7z", switches)));
        const std::string path = "\nPath = ", name = "bin/edges.bin\n";
        for (size_t at = listing.find(path, listing.find("\n----------")); at != std::string::npos;
             at = listing.find(path, at + 1)) {
            if (listing.compare(at + path.size(), name.size(), name) == 0) break;
            offset += std::stoull(listing.substr(listing.find("\nSize = ", at) + 8));
        }
    }
    std::string bytes = DenseBranches(8 * kBlock + 7);
    for (std::uint64_t edge = (offset + kBlock - 1) / kBlock * kBlock; edge + 100 < offset + bytes.size();
         edge += kBlock) {
        // Branches left as they are, so that the filter's recent bytes at the
        // edge decide whether the one at edge - 3 is a call to convert; then
        // calls whose target bytes hold no opcode: no five bytes without one.
        const std::uint8_t kept[] = {0x11, 0x11, 0x11, 0x11, 0x11, 0xE8, 0xE8, 0xE8, 0x11, 0x44, 0x44, 0x00};
        const size_t at = edge - offset - 10, after = edge / kBlock % 4 < 2 ? 100 : 20;
        for (size_t i = 0; i < sizeof kept; ++i) bytes[at + i] = static_cast<char>(kept[i]);
        for (size_t i = 0; i < after; ++i)
            bytes[at + sizeof kept + i] = static_cast<char>(i % 5 == 0 ? 0xE8 : i % 5 == 4 ? 0x00 : 0x12 + i);
    }
    WriteFile(edges, bytes);
    const fs::path archive = Make7z("many.7z", switches);
    const std::string packed = ReadFile(archive);
    EXPECT_GE(Lzma2Blocks(packed, 32), 10);
    for (bool multiThread : {true, false}) {
        ASSERT_EQ(Extract(archive, multiThread), 0) << multiThread;
        ExpectSameTree();
        fs::remove_all(out_);
    }
    // A byte changed in a later block is damage.
    const fs::path damaged = temp_.Path() / "damaged.7z";
    std::string changed = packed;
    changed[32 + PackStreamSizes(archive).at(0) * 3 / 4] ^= 0x10;
    WriteFile(damaged, changed);
    for (bool multiThread : {true, false}) {
        EXPECT_EQ(Extract(damaged, multiThread), 1) << multiThread;
        fs::remove_all(out_);
    }
}

// Calls that stand across the edges of 1 MiB LZMA2 blocks behind the x86
// filter, their opcode 1 to 4 bytes before the edge and the rest of their
// target after it: the filter converted each, so a block that filtered its
// last bytes without the next block's first, or the next block's first
// without its own last, writes them wrong and fails the file's checksum.
TEST_F(ArchiverExtraction, SevenZipOfCallsAcrossBlockEdges) {
    constexpr size_t kBlock = 1u << 20;
    std::string bytes = SampleText(5 * kBlock, 3);  // text: no byte is a branch opcode
    for (size_t edge = kBlock, before = 1; edge < bytes.size(); edge += kBlock, ++before) {
        // A call 0x1234 bytes ahead, which the filter turns into an absolute target.
        const std::uint8_t call[] = {0xE8, 0x34, 0x12, 0x00, 0x00};
        for (size_t i = 0; i < sizeof call; ++i) bytes[edge - before + i] = static_cast<char>(call[i]);
    }
    WriteFile(temp_.Path() / "program.bin", bytes);
    const fs::path archive = temp_.Path() / "edges.7z";
    RunTool("cd " + Quoted(temp_.Path()) + " && 7z a -m0=BCJ -m1=LZMA2:d=1m:c=1m -mmt=4 -mhc=off edges.7z program.bin");
    ASSERT_GE(Lzma2Blocks(ReadFile(archive), 32), 5);
    for (bool multiThread : {true, false}) {
        ASSERT_EQ(Extract(archive, multiThread), 0) << multiThread;
        EXPECT_EQ(ReadFile(out_ / "program.bin"), bytes) << multiThread;
        fs::remove_all(out_);
    }
}

// A byte changed in any of BCJ2's four streams (the code, the call and the
// jump targets, the range coder's bits), or the package cut short, is
// damage, never a crash.
TEST_F(ArchiverExtraction, DamagedMachineCodeGivesOne) {
    const fs::path program = temp_.Path() / "libc.so.6", whole = temp_.Path() / "whole.7z";
    fs::copy_file(kMachineCode[1], program);
    RunTool("cd " + Quoted(temp_.Path()) + " && 7z a -mx9 -mhc=off whole.7z libc.so.6");
    const std::vector<std::uint64_t> sizes = PackStreamSizes(whole);
    ASSERT_EQ(sizes.size(), 4u);
    std::vector<fs::path> damaged;
    std::uint64_t start = 32;
    for (size_t i = 0; i < sizes.size(); ++i) {
        damaged.push_back(temp_.Path() / ("stream" + std::to_string(i) + ".7z"));
        fs::copy_file(whole, damaged.back());
        std::fstream file(damaged.back(), std::ios::in | std::ios::out | std::ios::binary);
        const auto at = static_cast<std::streamoff>(start + sizes[i] / 2);
        file.seekg(at);
        const char byte = static_cast<char>(file.get() ^ 0x10);
        file.seekp(at);
        file.put(byte);
        start += sizes[i];
    }
    damaged.push_back(temp_.Path() / "cut.7z");
    fs::copy_file(whole, damaged.back());
    fs::resize_file(damaged.back(), fs::file_size(whole) * 3 / 5);
    for (const fs::path& archive : damaged) {
        for (bool multiThread : {true, false}) {
            EXPECT_EQ(Extract(archive, multiThread), 1) << archive << " " << multiThread;
            fs::remove_all(out_);
        }
    }
    ASSERT_EQ(Extract(whole), 0);
    EXPECT_EQ(ReadFile(out_ / "libc.so.6"), ReadFile(program));
}

TEST_F(ArchiverExtraction, TarFamily) {
    fs::create_symlink("blob.bin", source_ / "data/link");
    for (const char* flags : {"czf", "cjf", "cJf", "cf"}) {
        const fs::path archive = temp_.Path() / "package.tar";
        RunTool(std::string("tar ") + flags + " " + Quoted(archive) + " -C " + Quoted(source_) + " .");
        ASSERT_EQ(Extract(archive), 0) << flags;
        ExpectSameTree();
        EXPECT_EQ(fs::read_symlink(out_ / "data/link"), "blob.bin");
        fs::remove_all(out_);
    }
}

TEST_F(ArchiverExtraction, ZipNamesWithoutTheUtf8FlagAreGbk) {
    const fs::path archive = temp_.Path() / "gbk.zip";
    RunTool("python3 " + Quoted(kMakeTestArchives) + " gbk-zip " + Quoted(archive));
    for (bool multiThread : {true, false}) {
        ASSERT_EQ(Extract(archive, multiThread), 0);
        const auto tree = Tree(out_);
        EXPECT_EQ(tree, GbkZipTree()) << Describe(tree);
        fs::remove_all(out_);
    }
}

TEST_F(ArchiverExtraction, NameThatComesTwiceKeepsTheLaterEntry) {
    const fs::path archive = temp_.Path() / "twice.zip";
    RunTool("python3 " + Quoted(kMakeTestArchives) + " duplicate-zip " + Quoted(archive));
    for (bool multiThread : {true, false}) {
        ASSERT_EQ(Extract(archive, multiThread), 0);
        EXPECT_EQ(ReadFile(out_ / "same.txt"), "second");
        EXPECT_EQ(ReadFile(out_ / "other.txt"), "other");
        fs::remove_all(out_);
    }
}

TEST_F(ArchiverExtraction, ZipMadeBy7z) {
    AddBulk();
    const fs::path archive = Make7z("package.zip", "-tzip");
    ASSERT_EQ(Extract(archive), 0);
    // Zip keeps modification times to two seconds only; the tree is what counts.
    EXPECT_EQ(Tree(out_), Tree(source_)) << Describe(Tree(out_));
}

TEST_F(ArchiverExtraction, PasswordOpensAnEncryptedZip) {
    const fs::path archive = Make7z("secret.zip", "-tzip -psecret");
    auto extract = [&](const Text& password, bool multiThread) {
        return ExtractArchive(0, archive.string(), out_.string(), password, {}, false, 1, 1, true, multiThread);
    };
    for (bool multiThread : {true, false}) {
        EXPECT_EQ(extract("secret", multiThread), 0);
        EXPECT_EQ(Tree(out_), Tree(source_)) << Describe(Tree(out_));
        fs::remove_all(out_);
        EXPECT_EQ(extract("wrong", multiThread), 1);
        fs::remove_all(out_);
        EXPECT_EQ(extract("", multiThread), 1);
        fs::remove_all(out_);
    }
}

// A failed extraction leaves the library mapped; the next attempt maps it
// again, and that second copy no longer finds its preferred base free.
TEST_F(ArchiverExtraction, SecondMappingWhileTheFirstIsHeldIsMovedAndWorks) {
    InMemoryDll* first = ArchiverLibrary;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uint64_t>(first->codeBase), first->layout.low);
    for (const char* name : {"SevenZipSetOwnerWindowEx", "SevenZip", "SevenZipKillOwnerWindowEx"})
        EXPECT_NE(GetInMemoryDllProc(first, name), 0u) << name;
    ASSERT_TRUE(LoadArchiverDll());
    InMemoryDll* second = ArchiverLibrary;
    EXPECT_NE(second->codeBase, first->codeBase);
    AddBulk();
    for (const char* switches : {"-m0=lzma2 -md=256k -mmt=4", "-mmt=1", "-tzip"}) {
        const fs::path archive = Make7z("again.archive", switches);
        ASSERT_EQ(Extract(archive), 0) << switches;
        EXPECT_EQ(Tree(out_), Tree(source_)) << switches;
        fs::remove_all(out_);
        fs::remove(archive);
    }
    UnloadArchiverDll();
    ArchiverLibrary = first;
}

TEST_F(ArchiverExtraction, FileListTakesOnlyMatchingEntries) {
    const fs::path archive = Make7z("list.7z", "-mmt=1");
    ASSERT_EQ(Extract(archive, true, {"data/*"}), 0);
    const auto tree = Tree(out_);
    EXPECT_TRUE(tree.count("data/blob.bin"));
    EXPECT_TRUE(tree.count("data/深层/说明.txt"));
    EXPECT_FALSE(tree.count("readme.txt"));
    EXPECT_FALSE(tree.count("bin"));
}

TEST_F(ArchiverExtraction, OutputFolderWithAChineseName) {
    const fs::path archive = Make7z("one.7z", "-mmt=1");
    out_ = temp_.Path() / "安装目录" / "游戏";
    ASSERT_EQ(Extract(archive), 0);
    ExpectSameTree();
}

TEST_F(ArchiverExtraction, OverwritesReadOnlyFilesAndNeverFollowsLinks) {
    const fs::path archive = Make7z("one.7z", "-mmt=1");
    WriteFile(out_ / "readme.txt", "old", fs::perms(0444));
    WriteFile(temp_.Path() / "victim.txt", "untouched");
    fs::create_directories(out_ / "data");
    fs::create_symlink(temp_.Path() / "victim.txt", out_ / "data/blob.bin");
    ASSERT_EQ(Extract(archive), 0);
    ExpectSameTree();
    EXPECT_EQ(ReadFile(temp_.Path() / "victim.txt"), "untouched");
}

TEST_F(ArchiverExtraction, DamagedArchivesGiveOne) {
    AddBulk();
    const fs::path one = Make7z("one.7z", "-mmt=1");
    const fs::path many = Make7z("many.7z", "-m0=lzma2 -md=256k -mmt=4");
    const fs::path zip = Make7z("package.zip", "-tzip");
    const fs::path tgz = temp_.Path() / "package.tar.gz";
    RunTool("tar czf " + Quoted(tgz) + " -C " + Quoted(source_) + " .");

    auto damage = [](const fs::path& path, double where) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(static_cast<double>(fs::file_size(path)) * where));
        file.write("\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA\x55\xAA", 12);
    };
    damage(one, 0.3);
    damage(many, 0.5);
    damage(zip, 0.5);
    fs::resize_file(tgz, fs::file_size(tgz) / 2);
    const fs::path notAnArchive = temp_.Path() / "random.7z";
    WriteFile(notAnArchive, RandomBytes(10000, 9));

    for (const fs::path& archive : {one, many, zip, tgz, notAnArchive, temp_.Path() / "missing.7z"}) {
        for (bool multiThread : {true, false}) {
            EXPECT_EQ(Extract(archive, multiThread), 1) << archive << " " << multiThread;
            fs::remove_all(out_);
        }
    }
}

TEST_F(ArchiverExtraction, CancelInTheDialogGivesTwo) {
    AddBulk();
    const fs::path blocks = Make7z("many.7z", "-m0=lzma2 -md=256k -mmt=4");
    // Programs: a folder that one thread decodes from its start.
    fs::remove_all(source_ / "bulk");
    fs::create_directories(source_ / "bin");
    AddMachineCode();
    const fs::path programs = Make7z("programs.7z", "-mx5");
    for (const fs::path& archive : {blocks, programs}) {
        CancelTheArchiverDialogWhenItShows();
        EXPECT_EQ(ExtractArchive(0, archive.string(), out_.string(), "", {}, false, 1, 1, true, true), 2) << archive;
        CancelTheArchiverDialogWhenItShows();
        EXPECT_EQ(ExtractArchive(0, archive.string(), out_.string()), 2) << archive;
    }
}

TEST_F(ArchiverExtraction, ShowsItsDialogAndLetsEventsRun) {
    const fs::path archive = Make7z("one.7z", "-mmt=1");
    struct Seen {
        bool ran = false;
        QString title, className;
        bool visible = false, cancelButton = false;
    } seen;
    QTimer::singleShot(0, [&] {
        seen.ran = true;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (platform::WindowClassName(window) != platform::kDialogClassName) continue;
            seen.title = window->windowTitle();
            seen.className = QString::fromStdString(platform::WindowClassName(window));
            seen.visible = window->isVisible();
            seen.cancelButton = !window->findChildren<QPushButton*>().isEmpty();
        }
    });
    ASSERT_EQ(ExtractArchive(0, archive.string(), out_.string()), 0);
    EXPECT_TRUE(seen.ran);
    EXPECT_EQ(seen.title, "Extracting");
    EXPECT_EQ(seen.className, "#32770");
    EXPECT_TRUE(seen.visible);
    EXPECT_TRUE(seen.cancelButton);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_NE(platform::WindowClassName(window), platform::kDialogClassName) << "the dialog is gone afterwards";
}

std::vector<std::pair<std::int32_t, std::int32_t>> notices;
std::int32_t RecordNotice(std::int32_t state, std::int32_t percent) {
    notices.emplace_back(state, percent);
    return 0;
}

TEST_F(ArchiverExtraction, ProgressReachesTheCallbackWithoutADialog) {
    AddBulk();
    const fs::path archive = Make7z("many.7z", "-m0=lzma2 -md=256k -mmt=4");
    notices.clear();
    ASSERT_EQ(ExtractArchive(0, archive.string(), out_.string(), "", {}, false, 1, 1, false, true, RecordNotice), 0);
    ASSERT_GE(notices.size(), 2u);
    EXPECT_EQ(notices.front().first, 0);
    EXPECT_EQ(notices.back(), std::make_pair(2, 0));
    for (const auto& [state, percent] : notices) {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
    }
    ExpectSameTree();
}

TEST_F(ArchiverExtraction, HostileArchivesWriteNothingOutside) {
    const fs::path outside = temp_.Path() / "outside";
    fs::create_directories(outside);
    const fs::path tgz = temp_.Path() / "hostile.tar.gz";
    const fs::path zip = temp_.Path() / "hostile.zip";
    RunTool("python3 " + Quoted(kMakeTestArchives) + " hostile-tar " + Quoted(tgz) + " " + Quoted(outside));
    RunTool("python3 " + Quoted(kMakeTestArchives) + " hostile-zip " + Quoted(zip) + " " + Quoted(outside));
    // 7z stores absolute paths on request; non-solid, so that it goes to the parallel path too.
    WriteFile(outside / "7z-absolute.txt", "escaped");
    WriteFile(outside / "7z-absolute2.txt", "escaped too");
    const fs::path sevenZip = temp_.Path() / "hostile.7z";
    RunTool("7z a -spf -ms=off " + Quoted(sevenZip) + " " + Quoted(outside / "7z-absolute.txt") + " " +
            Quoted(outside / "7z-absolute2.txt"));
    fs::remove(outside / "7z-absolute.txt");
    fs::remove(outside / "7z-absolute2.txt");

    const FolderTree before = Tree(temp_.Path());
    for (const fs::path& archive : {tgz, zip, sevenZip}) {
        for (bool multiThread : {true, false}) {
            fs::remove_all(out_);
            EXPECT_EQ(Extract(archive, multiThread), 1) << archive;
            auto after = Tree(temp_.Path());
            std::erase_if(after,
                          [](const auto& entry) { return entry.first == "out" || entry.first.starts_with("out/"); });
            EXPECT_EQ(after, before) << archive << " wrote outside:\n" << Describe(after);
        }
    }
    // What stays inside is kept, links that stay inside included.
    fs::remove_all(out_);
    Extract(tgz);
    const auto tree = Tree(out_);
    EXPECT_EQ(ReadFile(out_ / "safe/ok.txt"), "fine");
    EXPECT_EQ(tree.at("safe/in"), (Node{'l', "ok.txt", 0}));
    EXPECT_EQ(tree.at("safe/up"), (Node{'l', "../safe/ok.txt", 0}));
    EXPECT_EQ(tree.at("here"), (Node{'l', ".", 0}));
    EXPECT_EQ(tree.at("safe/hard").content, "fine");
    for (const char* refused : {"safe/out", "safe/abs", "safe/climb", "here/through.txt", "safe/hard-out"})
        EXPECT_FALSE(tree.count(refused)) << refused;
    // The refused link out leaves its name free: the entry below it lands in a
    // folder of that name, inside.
    EXPECT_EQ(tree.at("gate").type, 'd');
    fs::remove_all(out_);
    Extract(zip);
    EXPECT_EQ(Tree(out_), (FolderTree{{"ok.txt", {'f', "fine", 0644}},
                                      {"inside", {'d', "", 0755}},
                                      {"inside/ok2.txt", {'f', "fine too", 0644}}}));
}

// The links under `root` that lead out of it, followed to their end.
std::vector<std::string> LinksLeadingOut(const fs::path& root) {
    std::vector<std::string> out;
    const fs::path inside = fs::canonical(root);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_symlink()) continue;
        const fs::path end = fs::weakly_canonical(it->path());
        if (std::mismatch(inside.begin(), inside.end(), end.begin(), end.end()).first != inside.end())
            out.push_back(it->path().lexically_relative(root).string());
    }
    return out;
}

// A hard link to a symbolic link is that link again at another place, where
// its target may lead elsewhere: it is made only when the target stays inside
// from there too. A tar goes to libarchive whatever its name.
TEST_F(ArchiverExtraction, HardLinkToASymbolicLinkStaysInside) {
    const fs::path outside = temp_.Path() / "outside";
    fs::create_directories(outside);
    const struct {
        const char* form;
        const char* refused;  // the hard link that would lead out
    } hostile[] = {{"gnu-up-two", "h"}, {"pax-up-one", "h"}, {"chain", "h2"}, {"existing", "h"}};
    for (const auto& link : hostile) {
        SCOPED_TRACE(link.form);
        fs::remove_all(out_);
        if (std::string(link.form) == "existing") {
            fs::create_directories(out_ / "a");
            fs::create_symlink("../../outside", out_ / "a/l");  // out of the folder, but not the archive's doing
        }
        const fs::path archive = temp_.Path() / "links.pkg";
        RunTool("python3 " + Quoted(kMakeTestArchives) + " link-tar " + link.form + " " + Quoted(archive));
        EXPECT_EQ(Extract(archive), 1);
        EXPECT_FALSE(fs::exists(fs::symlink_status(out_ / link.refused)));
        std::vector<std::string> leadingOut = LinksLeadingOut(out_);
        std::erase(leadingOut, "a/l");
        EXPECT_TRUE(leadingOut.empty()) << leadingOut.front();
        EXPECT_TRUE(Tree(outside).empty());
    }
    // Where the target stays inside from the new place too, the link is made.
    fs::remove_all(out_);
    const fs::path archive = temp_.Path() / "inside.pkg";
    RunTool("python3 " + Quoted(kMakeTestArchives) + " link-tar inside " + Quoted(archive));
    ASSERT_EQ(Extract(archive), 0);
    EXPECT_EQ(Tree(out_), (FolderTree{{"a", {'d', "", 0755}},
                                      {"a/x", {'f', "x", 0644}},
                                      {"a/l", {'l', "x", 0}},
                                      {"a/h", {'l', "x", 0}},
                                      {"b", {'d', "", 0755}},
                                      {"b/h", {'l', "x", 0}}}))
        << Describe(Tree(out_));
}

}  // namespace
}  // namespace qinglan
