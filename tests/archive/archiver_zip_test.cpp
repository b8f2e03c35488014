// Zip archives made at test time by the real `zip`, whole and with a few
// bytes changed, and the overwrite modes over existing files, all through
// ExtractArchive with the real archiver library mapped from the program's
// data. What 7-Zip does is asked of the real `7z`.
#include <gtest/gtest.h>

#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "helpers/archive_files.h"
#include "support/archive/archiver_wrapper.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace qinglan::testing;

class ArchiverZip : public ArchiverLibraryTest {
protected:
    fs::path Zip(const std::string& name, const std::string& switches = "") {
        const fs::path archive = temp_.Path() / name;
        RunTool("cd " + Quoted(source_) + " && zip -qr " + switches + " " + Quoted(archive) + " .");
        return archive;
    }
};

// Info-ZIP stores this system's UTF-8 names (data/深层/说明.txt) without the
// UTF-8 flag: made on Unix and well-formed UTF-8, they are read as UTF-8, as
// 7-Zip reads them (GBK names have a test of their own).
TEST_F(ArchiverZip, WholeZipGivesTheSameTree) {
    fs::create_symlink("../readme.txt", source_ / "data/link");
    for (const char* switches : {"-y", "-y -fz", "-y -0"}) {  // deflated, with zip64 records, stored; links kept
        const fs::path archive = Zip("whole.zip", switches);
        for (bool multiThread : {true, false}) {
            fs::remove_all(out_);
            ASSERT_EQ(Extract(archive, multiThread), 0) << switches;
            EXPECT_EQ(Tree(out_), Tree(source_)) << switches << "\n" << Describe(Tree(out_));
            EXPECT_EQ(fs::last_write_time(out_ / "readme.txt"), fs::last_write_time(source_ / "readme.txt"));
        }
        fs::remove(archive);
    }
    // A file list takes only what it names.
    const fs::path archive = Zip("list.zip", "-y");
    fs::remove_all(out_);
    ASSERT_EQ(Extract(archive, true, {"data/*", "empty.txt"}), 0);
    FolderTree named = Tree(source_);
    std::erase_if(named, [](const auto& entry) {
        return entry.first != "data" && !entry.first.starts_with("data/") && entry.first != "empty.txt";
    });
    EXPECT_EQ(Tree(out_), named) << Describe(Tree(out_));
}

// No entry's data is dropped without an error: type bits of a pipe leave
// the data a file's (as 7-Zip extracts it), and a file named after the
// output folder itself cannot be made, which the result says.
TEST_F(ArchiverZip, NoDataIsDroppedWithoutAnError) {
    const fs::path archive = temp_.Path() / "odd.zip";
    RunTool("python3 " + Quoted(kMakeTestArchives) + " odd-zip " + Quoted(archive));
    for (bool multiThread : {true, false}) {
        fs::remove_all(out_);
        EXPECT_EQ(Extract(archive, multiThread), 1);
        EXPECT_EQ(Tree(out_), (FolderTree{{"pipe.txt", {'f', "piped data", 0644}}, {"ok.txt", {'f', "fine", 0644}}}));
    }
}

// Each damage makes the extraction fail (1); where the damage is one
// entry's, the other entries are still written, and no file ever appears
// under a name the central directory does not give.
TEST_F(ArchiverZip, DamagedZipsGiveOne) {
    const fs::path whole = Zip("whole.zip");
    const fs::path whole64 = Zip("whole64.zip", "-fz");
    struct Case {
        const char* kind;
        bool othersWritten;
        const fs::path* source;
    };
    const Case cases[] = {
        {"one-local-header", false, &whole},  // every directory entry names the first local header
        {"into-data", true, &whole},          // one entry points inside readme.txt's data
        {"local-name", true, &whole},        {"local-crc", true, &whole}, {"local-size", true, &whole},
        {"local-method", true, &whole},      {"data", true, &whole},      {"count-high", false, &whole},
        {"count-low", false, &whole},        {"size-low", false, &whole}, {"cut-directory", false, &whole},
        {"zip64-count", false, &whole64},  // 2^40 entries claimed
    };
    for (const Case& test : cases) {
        const fs::path damaged = temp_.Path() / (std::string(test.kind) + ".zip");
        RunTool("python3 " + Quoted(kMakeTestArchives) + " damage-zip " + test.kind + " " + Quoted(*test.source) + " " +
                Quoted(damaged));
        for (bool multiThread : {true, false}) {
            fs::remove_all(out_);
            EXPECT_EQ(Extract(damaged, multiThread), 1) << test.kind << " " << multiThread;
            const FolderTree tree = Tree(out_);
            EXPECT_EQ(tree.count("data/blob.bin") == 1, test.othersWritten) << test.kind << "\n" << Describe(tree);
            for (const auto& [name, node] : tree)
                EXPECT_TRUE(Tree(source_).count(name)) << test.kind << ": " << name << " is not in the archive";
        }
    }
}

// Cancel in the dialog stops the threads mid-entry: pressed once the
// entry's file has its first bytes, it gives 2 and leaves the file short
// (inflating it whole takes many times as long as the dialog's events take
// to run again).
TEST_F(ArchiverZip, CancelStopsWithinAnEntry) {
    constexpr int kMib = 256;
    constexpr std::uintmax_t kWhole = std::uintmax_t{kMib} << 20;
    const fs::path archive = temp_.Path() / "zeros.zip";
    RunTool("python3 " + Quoted(kMakeTestArchives) + " zeros-zip " + Quoted(archive) + " " + std::to_string(kMib));
    const fs::path file = out_ / "zeros.bin";
    // Cancel is pressed once the entry has begun; what the file held at that
    // moment tells a working cancel from one that came too late to matter (a
    // machine so busy that the whole entry was written between two looks).
    std::uintmax_t atPress = 0;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        if (error || size == 0) return;
        watch.stop();
        atPress = size;
        CancelTheArchiverDialogWhenItShows();
    });
    watch.start();
    const int result = ExtractArchive(0, archive.string(), out_.string());
    ASSERT_GT(atPress, 0u) << "the entry was never seen begun";
    if (atPress > kWhole / 2 && result == 0) GTEST_SKIP() << "the entry was half written before the press";
    EXPECT_EQ(result, 2);
    EXPECT_LT(fs::file_size(file), kWhole);
}

// The overwrite modes, over an output folder that already holds older
// copies, a numbered name that is taken and a folder where the archive has a
// file, give what `7z x` gives: -aoa replaces, -aos keeps, -aou writes the
// new file as name_N.ext, -aot moves the old one there.
TEST_F(ArchiverZip, OverwriteModesDoWhat7zDoes) {
    WriteFile(source_ / "notes", "new notes");
    WriteFile(source_ / ".hidden", "new hidden");
    WriteFile(source_ / "data/pack.tar.gz", "new pack");
    WriteFile(source_ / "bin/tool", "new tool");
    auto writeExisting = [](const fs::path& folder) {
        fs::remove_all(folder);
        WriteFile(folder / "readme.txt", "old readme");
        WriteFile(folder / "readme_1.txt", "taken");
        WriteFile(folder / "notes", "old notes");
        WriteFile(folder / ".hidden", "old hidden");
        WriteFile(folder / "data/pack.tar.gz", "old pack");
        WriteFile(folder / "bin/tool/inside", "a folder where the archive has a file");
    };
    const fs::path zip = Zip("modes.zip");
    const fs::path sevenZip = temp_.Path() / "modes.7z";
    RunTool("cd " + Quoted(source_) + " && 7z a -mmt=1 " + Quoted(sevenZip) + " .");
    const fs::path expected = temp_.Path() / "expected";
    const char* const switches[] = {"", "-aoa", "-aos", "-aou", "-aot"};
    for (const fs::path& archive : {zip, sevenZip}) {
        for (int mode = 1; mode <= 4; ++mode) {
            writeExisting(expected);
            const int sevenZipStatus = std::system(("7z x -y " + std::string(switches[mode]) + " -o" +
                                                    Quoted(expected) + " " + Quoted(archive) + " >/dev/null 2>&1")
                                                       .c_str());
            for (bool multiThread : {true, false}) {
                writeExisting(out_);
                const int result = Extract(archive, multiThread, {}, mode);
                EXPECT_EQ(result == 0, sevenZipStatus == 0) << archive.filename() << " " << switches[mode];
                EXPECT_EQ(Tree(out_), Tree(expected)) << archive.filename() << " " << switches[mode] << "\n"
                                                      << Describe(Tree(out_));
            }
        }
    }
}

}  // namespace
}  // namespace qinglan
