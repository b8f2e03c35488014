/*
 * Builds the files, folder trees and archiver calls that the archive extraction tests compare
 * against. WriteFile and the seeded content generators lay down sample trees whose bytes, modes
 * and times are the same on every run. Tree reads a folder back into a map keyed by relative path,
 * so an extracted result can be compared with the source tree or with GbkZipTree using one ==. The
 * ArchiverLibraryTest fixture loads the archiver library once per suite and writes a fresh sample
 * tree before each test. Its Extract and Report convert paths to GBK before calling the wrapper.
 */
#include "helpers/archive_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "base/gbk.h"
#include "platform/runtime/top_level_windows.h"
#include "support/archive/archiver_library.h"
#include "support/archive/archiver_wrapper.h"

namespace qinglan::testing {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

void RunTool(const std::string& command) {
    // Output is discarded, so only the exit status counts. ASSERT_EQ returns from this function
    // only, so a caller keeps running after a failed command unless it checks HasFatalFailure.
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

void WriteFile(const fs::path& path, const std::string& bytes, fs::perms mode) {
    // Missing parent folders are created, so callers can name nested paths such as
    // "data/深层/说明.txt" directly.
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the mode and times are set.
    std::ofstream(path, std::ios::binary) << bytes;
    // The mode is set after writing so that the file ends up with exactly the given mode.
    fs::permissions(path, mode);
    // Access and modification times both get the fixed sample time, so archives made from the tree
    // carry the same timestamps on every run.
    const timespec times[2] = {{kSampleFileTime, 0}, {kSampleFileTime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file as raw bytes; a missing file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string RandomBytes(size_t size, unsigned seed) {
    // The same seed gives the same bytes on every run, which keeps archives of the sample tree
    // reproducible.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    // Each mt19937 output is 32 bits, and the cast keeps only its low byte.
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string SampleText(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    static const char* const kWords[] = {"archive",  "folder",  "extract", "package", "game",   "client",
                                         "download", "install", "setting", "player",  "window", "value"};
    // Each word is picked with random() % 12 from the twelve words, and is followed by a newline
    // when random() % 9 is 0 (about one in nine) and by a space otherwise.
    std::string text;
    while (text.size() < size) text += std::string(kWords[random() % 12]) + (random() % 9 ? " " : "\n");
    // Cuts the last word so the text is exactly `size` bytes; a size of 0 gives an empty string.
    text.resize(size);
    return text;
}

void WriteSampleTree(const fs::path& root) {
    WriteFile(root / "readme.txt", SampleText(20000, 1));
    // Random bytes hardly compress, unlike the word text in the other files.
    WriteFile(root / "data/blob.bin", RandomBytes(300000, 2));
    WriteFile(root / "data/深层/说明.txt", SampleText(5000, 3));
    // The 0755 mode lets tests check that extraction keeps the executable bits.
    WriteFile(root / "bin/run.sh", "#!/bin/sh\necho run\n", fs::perms(0755));
    WriteFile(root / "empty.txt", "");
    fs::create_directories(root / "emptydir");
}

void AddBulkFiles(const fs::path& root) {
    // 3 << 20 is 3 MiB of random bytes and 5 << 20 is 5 MiB of text, which together make the 8
    // MiB.
    WriteFile(root / "bulk/random.bin", RandomBytes(3 << 20, 4));
    WriteFile(root / "bulk/text.txt", SampleText(5 << 20, 5));
}

FolderTree Tree(const fs::path& root) {
    FolderTree tree;
    // A missing root gives an empty tree instead of an exception from the iterator.
    if (!fs::exists(root)) return tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        const std::string name = path.lexically_relative(root).string();
        // symlink_status does not follow links, so a link is recorded as itself rather than as its
        // target.
        const auto status = fs::symlink_status(path);
        // Only the 0777 permission bits are kept, so special bits never take part in a comparison.
        const unsigned mode = static_cast<unsigned>(status.permissions()) & 0777;
        // A link stores its target text and mode 0.
        if (fs::is_symlink(status))
            tree[name] = {'l', fs::read_symlink(path).string(), 0};
        else if (fs::is_directory(status))
            tree[name] = {'d', "", mode};
        else
            tree[name] = {'f', ReadFile(path), mode};
    }
    return tree;
}

std::string Describe(const FolderTree& tree) {
    std::string text;
    // One line per entry, the type and then the name, for example "f readme.txt".
    for (const auto& [name, node] : tree) text += std::string(1, node.type) + " " + name + "\n";
    return text;
}

FolderTree GbkZipTree() {
    std::string blob;
    // Every byte value 0 to 255, repeated 64 times, gives 16384 bytes.
    for (int i = 0; i < 64; ++i)
        for (int b = 0; b < 256; ++b) blob += static_cast<char>(b);
    std::string explanation;
    for (int i = 0; i < 1000; ++i) explanation += "说明";
    return {
        {"中文目录", {'d', "", 0755}},
        {"中文目录/说明文件.txt", {'f', explanation, 0644}},
        {"游戏.sh", {'f', "#!/bin/sh\necho run\n", 0755}},
        {"标记为UTF-8.txt", {'f', "flagged", 0644}},
        {"plain", {'d', "", 0755}},
        {"plain/ascii.bin", {'f', blob, 0644}},
    };
}

// This runs once for the suite; if it fails, gtest fails every test in the suite.
void ArchiverLibraryTest::SetUpTestSuite() { ASSERT_TRUE(LoadArchiverDll()); }

void ArchiverLibraryTest::TearDownTestSuite() { UnloadArchiverDll(); }

// temp_ belongs to the fixture, so every test starts with only the sample tree under source_ and
// with nothing written to out_ yet.
void ArchiverLibraryTest::SetUp() {
    source_ = temp_.Path() / "source";
    out_ = temp_.Path() / "out";
    WriteSampleTree(source_);
}

int ArchiverLibraryTest::Extract(const fs::path& archive, bool multiThread, const std::vector<Text>& files,
                                 int overwriteMode) {
    // Only the archive, the output folder, the file list, multiThread and overwriteMode come from
    // the caller; every other argument is fixed here.
    return ExtractArchive(0, Utf8ToGbk(archive.string()), Utf8ToGbk(out_.string()), "", files, false, overwriteMode, 1,
                          true, multiThread);
}

std::string ArchiverLibraryTest::Report(const fs::path& archive) {
    const Text command = BuildExtractCommand(Utf8ToGbk(archive.string()), Utf8ToGbk(out_.string()),
                                             BuildExtractSwitches("", {}, false, 1, 1, true, true));
    // A zero-filled buffer of kArchiverOutputSize bytes for the library to write its text into.
    std::string output(kArchiverOutputSize, '\0');
    RunArchiverCommand(0, command, output.data(), kArchiverOutputSize);
    // Trims the result at the first NUL, so only the text the library wrote is returned.
    output.resize(std::strlen(output.c_str()));
    return output;
}

void CancelTheArchiverDialogWhenItShows() {
    // A zero-delay single shot runs as soon as events are processed. It clicks every push button
    // of each top-level widget whose window class is the dialog class.
    QTimer::singleShot(0, [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (platform::WindowClassName(window) == platform::kDialogClassName)
                for (QPushButton* button : window->findChildren<QPushButton*>()) button->click();
    });
}

}  // namespace qinglan::testing
