// What the real archiver library, mapped from the program's data, makes of
// packages as 7-Zip makes them (asked of the real `7z` at test time): the
// branch filters of other machines, the zip methods beside Deflate, methods
// it cannot decode, volumes, and files that are no archive at all.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "support/archive/archiver_wrapper.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace qinglan::testing;

constexpr const char* kCanNotOpen = "Can not open the file as archive";

void AppendWord(std::string& bytes, std::uint32_t word, int size = 4) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(word >> (8 * i));
}

// Machine code of 64-bit ARM as far as its filter sees it: calls (BL) and
// page addresses (ADRP) among a few dozen other words and some noise.
std::string Arm64Code(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> words(64);
    for (std::uint32_t& word : words) word = static_cast<std::uint32_t>(random());
    std::string bytes;
    while (bytes.size() < size) {
        const unsigned pick = random() % 20;
        if (pick < 4)
            AppendWord(bytes, 0x94000000u | (random() & 0x03FFFFFFu));
        else if (pick < 6)
            AppendWord(bytes, 0x90000000u | ((random() & 3u) << 29) | (random() & 0x00FFFFFFu));
        else if (pick < 7)
            AppendWord(bytes, static_cast<std::uint32_t>(random()));
        else
            AppendWord(bytes, words[random() % words.size()]);
    }
    bytes.resize(size);
    return bytes;
}

// RISC-V code as its filter sees it: calls (JAL through x1 and x5), AUIPC
// pairs, AUIPC of x2 (the form the filter gives converted pairs), 16-bit
// instructions and odd runs of noise, so that instructions stand at every
// even and odd place.
std::string RiscvCode(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint32_t> words(64);
    for (std::uint32_t& word : words) word = static_cast<std::uint32_t>(random()) | 3u;
    std::string bytes;
    while (bytes.size() < size) {
        const unsigned pick = random() % 20;
        const std::uint32_t reg = (pick % 2 ? 1u : 5u), immediate = random() & 0xFFFFFu;
        if (pick < 4) {
            AppendWord(bytes, 0x6Fu | (reg << 7) | (immediate << 12));
        } else if (pick < 7) {
            const std::uint32_t pairRegister = 10 + random() % 6;
            AppendWord(bytes, 0x17u | (pairRegister << 7) | (immediate << 12));
            AppendWord(bytes, 0x13u | (pairRegister << 15) | (pairRegister << 7) | ((random() & 0xFFFu) << 20));
        } else if (pick < 8) {
            AppendWord(bytes, 0x17u | (2u << 7) | (immediate << 12));
        } else if (pick < 9) {
            for (unsigned i = random() % 8 + 1; i > 0; --i) bytes += static_cast<char>(random());
        } else if (pick < 14) {
            AppendWord(bytes, words[random() % 16] & 0xFFFCu, 2);
        } else {
            AppendWord(bytes, words[random() % words.size()]);
        }
    }
    bytes.resize(size);
    return bytes;
}

// An ELF program's first bytes for a machine, so that 7-Zip knows it.
std::string ElfHeader(std::uint16_t machine) {
    std::string header(64, '\0');
    header.replace(0, 7,
                   "\x7F"
                   "ELF\x02\x01\x01");
    header[16] = 2;  // an executable
    header[18] = static_cast<char>(machine);
    header[19] = static_cast<char>(machine >> 8);
    header[20] = 1;
    return header;
}

class ArchiverFormats : public ArchiverLibraryTest {
protected:
    fs::path Make(const std::string& name, const std::string& switches) {
        const fs::path archive = temp_.Path() / name;
        fs::remove(archive);
        RunTool("cd " + Quoted(source_) + " && 7z a " + switches + " " + Quoted(archive) + " .");
        return archive;
    }

    // What `7z x` extracts from `archive`.
    FolderTree SevenZipExtracts(const fs::path& archive) {
        const fs::path reference = temp_.Path() / "reference";
        fs::remove_all(reference);
        RunTool("7z x -y -o" + Quoted(reference) + " " + Quoted(archive));
        return Tree(reference);
    }

    // The package made with `switches` extracts as `7z x` extracts it, on
    // several threads and on one; `method` is in 7-Zip's listing of it.
    void ExpectExtractedAs7z(const std::string& name, const std::string& switches, const std::string& method) {
        SCOPED_TRACE(switches);
        const fs::path archive = Make(name, switches);
        RunTool("7z l -slt " + Quoted(archive) + " | grep -q " + Quoted("Method = .*" + method));
        const FolderTree expected = SevenZipExtracts(archive);
        ASSERT_TRUE(expected == Tree(source_)) << Describe(expected);
        for (bool multiThread : {true, false}) {
            fs::remove_all(out_);
            EXPECT_EQ(Extract(archive, multiThread), 0) << Report(archive);
            EXPECT_TRUE(Tree(out_) == expected) << Describe(Tree(out_));
        }
    }

    // The package fails (1), says `text` (without a password), and writes no
    // file that lacks its data: every file written holds what the source
    // holds.
    void ExpectRefusedWithoutEmptyFiles(const fs::path& archive, const std::string& text, const Text& password = "") {
        for (bool multiThread : {true, false}) {
            SCOPED_TRACE(archive.filename().string() + (multiThread ? " on threads" : " on one"));
            fs::remove_all(out_);
            EXPECT_EQ(ExtractArchive(0, Utf8ToGbk(archive.string()), Utf8ToGbk(out_.string()), password, {}, false, 1,
                                     1, true, multiThread),
                      1);
            for (const auto& [name, node] : Tree(out_)) {
                if (node.type == 'f') {
                    EXPECT_EQ(node.content, ReadFile(source_ / name)) << name;
                }
            }
            fs::remove_all(out_);
            if (!text.empty()) {
                EXPECT_NE(Report(archive).find(text), std::string::npos) << Report(archive);
            }
        }
    }
};

// A download that arrived empty, zeros or a web page is no package: 7-Zip
// cannot open it, and neither can this library.
TEST_F(ArchiverFormats, FileThatIsNoArchiveCanNotBeOpened) {
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {{"empty.7z", ""},
                 {"zeros.pkg", std::string(1024, '\0')},
                 {"zeros.bin", std::string(10240, '\0')},
                 {"junk.zip", RandomBytes(5000, 11)},
                 {"page.7z", "<!DOCTYPE html><html><body>404 Not Found</body></html>\n"}};
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const fs::path archive = temp_.Path() / file.name;
        WriteFile(archive, file.bytes);
        EXPECT_NE(
            std::system(("7z x -y -o" + Quoted(temp_.Path() / "reference") + " " + Quoted(archive) + " >/dev/null 2>&1")
                            .c_str()),
            0);
        EXPECT_EQ(Extract(archive), 1);
        EXPECT_NE(Report(archive).find(kCanNotOpen), std::string::npos) << Report(archive);
        EXPECT_TRUE(Tree(out_).empty());
    }
}

// A real archive that holds no files is extracted, as 7-Zip extracts it: an
// empty 7z, zip or tar (whose 10,240 bytes are all zeros: 7-Zip takes them
// for a tar by the name alone), and a compressed empty tar.
TEST_F(ArchiverFormats, ArchiveThatHoldsNoFilesExtractsNothing) {
    const fs::path nothing = temp_.Path() / "nothing";
    fs::create_directories(nothing);
    const std::string inNothing = "cd " + Quoted(nothing) + " && ";
    const fs::path archives[] = {temp_.Path() / "empty.7z", temp_.Path() / "empty.zip", temp_.Path() / "empty.tar",
                                 temp_.Path() / "empty.tar.gz"};
    RunTool(inNothing + "7z a " + Quoted(archives[0]));
    RunTool("python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1], \"w\").close()' " + Quoted(archives[1]));
    RunTool(inNothing + "tar cf " + Quoted(archives[2]) + " --files-from /dev/null");
    RunTool(inNothing + "tar czf " + Quoted(archives[3]) + " --files-from /dev/null");
    for (const fs::path& archive : archives) {
        SCOPED_TRACE(archive.filename().string());
        RunTool("7z x -y -o" + Quoted(temp_.Path() / "reference") + " " + Quoted(archive));
        EXPECT_EQ(Extract(archive), 0) << Report(archive);
        EXPECT_TRUE(Tree(out_).empty());
    }
}

// 7-Zip puts the ARM64 and RISC-V branch filters before LZMA2 for programs of
// those machines (by itself for an ARM64 program it looks into): one LZMA2
// block decoded beside its filter, blocks on every thread whose edges the
// filter's instructions cross, and LZMA.
TEST_F(ArchiverFormats, ProgramsOfOtherMachines) {
    WriteFile(source_ / "bin/arm64.so", Arm64Code((3u << 20) + 3, 1));
    WriteFile(source_ / "bin/riscv.so", RiscvCode((3u << 20) + 5, 2));
    WriteFile(source_ / "bin/arm64-program", ElfHeader(183) + Arm64Code(1u << 19, 3), fs::perms(0755));
    for (const char* filter : {"ARM64", "RISCV"}) {
        const std::string f = filter;
        ExpectExtractedAs7z("one.7z", "-mf=" + f, f + " LZMA2");
        ExpectExtractedAs7z("blocks.7z", "-m0=" + f + " -m1=LZMA2:d=1m:c=1m -mmt=4", f + " LZMA2");
        ExpectExtractedAs7z("lzma.7z", "-m0=lzma -mf=" + f + " -ms=off", f + " LZMA:");
    }
    fs::remove(source_ / "bin/arm64.so");
    fs::remove(source_ / "bin/riscv.so");
    ExpectExtractedAs7z("picked.7z", "-myx=9", "ARM64 LZMA2");
}

// LZMA (not LZMA2) whose literal coders take more than four bits, lc + lp
// up to 12, as 7-Zip writes it when asked: liblzma refuses it, the library's
// own decoder takes it. Solid and a folder per file, behind the x86 filter,
// as BCJ2's main, call and jump streams, and zip entries; a byte changed in
// such a stream is damage.
TEST_F(ArchiverFormats, LzmaOfWideLiteralCoders) {
    WriteFile(source_ / "data/text.txt", SampleText(600000, 12));
    WriteFile(source_ / "bin/program", ReadFile("/usr/bin/bash").substr(0, 400000), fs::perms(0755));
    ExpectExtractedAs7z("lc8.7z", "-m0=LZMA:lc=8", "LZMA:.*lc8");
    ExpectExtractedAs7z("lc4-lp4.7z", "-m0=LZMA:lc=4:lp=4 -ms=off", "LZMA:.*lc4:lp4");
    ExpectExtractedAs7z("lc8-lp4-pb0.7z", "-m0=LZMA:lc=8:lp=4:pb=0:d=64k", "LZMA:.*lc8:lp4");
    ExpectExtractedAs7z("lc8-lp4-end-mark.7z", "-m0=LZMA:lc=8:lp=4:eos", "LZMA:.*lc8:lp4");
    ExpectExtractedAs7z("x86.7z", "-m0=LZMA:lc=8:lp=4 -mf=BCJ", "BCJ LZMA:.*lc8:lp4");
    ExpectExtractedAs7z("bcj2.7z",
                        "-m0=BCJ2 -m1=LZMA:lc=8:lp=4 -m2=LZMA:lc=8 -m3=LZMA:lc=5:lp=1 -mb0s0:1 -mb0s1:2 -mb0s2:3",
                        "BCJ2 LZMA:.*lc8:lp4 LZMA:.*lc8 LZMA:.*lc5:lp1");
    ExpectExtractedAs7z("lc8-lp4.zip", "-tzip -mm=LZMA:lc=8:lp=4", "LZMA");
    for (const char* switches : {"-m0=LZMA:lc=8:lp=4", "-m0=LZMA:lc=8:lp=4 -mf=BCJ", "-tzip -mm=LZMA:lc=8:lp=4"}) {
        SCOPED_TRACE(switches);
        const fs::path archive = Make(std::string("damaged") + (switches[1] == 't' ? ".zip" : ".7z"), switches);
        std::string bytes = ReadFile(archive);
        bytes[std::string(switches).find("zip") != std::string::npos ? bytes.find("text.txt") + 3000 : 3000] ^= 0x55;
        WriteFile(archive, bytes);
        for (bool multiThread : {true, false}) {
            fs::remove_all(out_);
            EXPECT_EQ(Extract(archive, multiThread), 1) << Report(archive);
        }
    }
}

// Zip entries of Deflate64 (its 64 KiB window, its long length code) and of
// LZMA (an empty one too, and with an end mark), as 7-Zip makes them.
TEST_F(ArchiverFormats, ZipMethodsBesideDeflate) {
    const std::string far = RandomBytes(50000, 6), near = RandomBytes(40000, 7);
    WriteFile(source_ / "data/far.bin", far + "between" + far + near + near + std::string(300000, '\0'));
    WriteFile(source_ / "data/text.txt", SampleText(3 << 20, 8));
    ExpectExtractedAs7z("deflate64.zip", "-tzip -mm=Deflate64", "Deflate64");
    ExpectExtractedAs7z("deflate64-best.zip", "-tzip -mm=Deflate64 -mx9", "Deflate64");
    ExpectExtractedAs7z("lzma.zip", "-tzip -mm=LZMA", "LZMA");
    ExpectExtractedAs7z("lzma-eos.zip", "-tzip -mm=LZMA:eos", "LZMA");
    // Length code 285 with its 16 extra bits, which 7-Zip decodes but its
    // encoder never writes.
    const fs::path longMatches = temp_.Path() / "long.zip";
    RunTool("python3 " + Quoted(kMakeTestArchives) + " long-deflate64-zip " + Quoted(longMatches));
    fs::remove_all(out_);
    ASSERT_EQ(Extract(longMatches), 0) << Report(longMatches);
    EXPECT_TRUE(ReadFile(out_ / "long.bin") == SevenZipExtracts(longMatches).at("long.bin").content);
    // A byte changed in Deflate64 data is damage.
    const fs::path archive = Make("damaged.zip", "-tzip -mm=Deflate64");
    std::string bytes = ReadFile(archive);
    bytes[bytes.find("far.bin") + 2000] ^= 0x55;
    WriteFile(archive, bytes);
    EXPECT_EQ(Extract(archive), 1);
}

// Encrypted data is not decoded without its password, and a method nobody
// here decodes is named: no file is written for what was not decoded.
TEST_F(ArchiverFormats, WhatCanNotBeDecodedIsNamedAndNotWritten) {
    ExpectRefusedWithoutEmptyFiles(Make("secret.7z", "-psecret"), "7zAES");
    ExpectRefusedWithoutEmptyFiles(Make("hidden.7z", "-psecret -mhe=on"), "encrypted");
    ExpectRefusedWithoutEmptyFiles(Make("secret.zip", "-tzip -psecret"), "encrypted");
    // With a wrong password the data does not decode either.
    ExpectRefusedWithoutEmptyFiles(temp_.Path() / "secret.zip", "", "wrong");
    ExpectRefusedWithoutEmptyFiles(Make("aes.zip", "-tzip -mem=AES256 -psecret"), "encrypted");
    ExpectRefusedWithoutEmptyFiles(Make("deflate64.7z", "-m0=Deflate64"), "Deflate64");
}

// One part of a package that 7-Zip cut into volumes is no whole archive.
TEST_F(ArchiverFormats, VolumeIsNamedAsOnePartOfSeveral) {
    AddBulkFiles(source_);
    for (const char* type : {"7z", "zip"}) {
        SCOPED_TRACE(type);
        const fs::path archive = Make(std::string("parts.") + type, std::string("-v1m -t") + type);
        const fs::path first = archive.string() + ".001";
        ASSERT_TRUE(fs::exists(archive.string() + ".002"));
        EXPECT_EQ(Extract(first), 1);
        EXPECT_NE(Report(first).find("multi-part"), std::string::npos) << Report(first);
    }
}

}  // namespace
}  // namespace qinglan
