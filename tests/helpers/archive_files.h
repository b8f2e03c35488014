// Files and folder trees for the tests that extract real archives: sample
// contents, the tools that make archives at test time, and a whole folder
// read back for comparison.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "helpers/temp_folder.h"

namespace qinglan::testing {

// The script that makes the archives the usual tools will not (raw GBK zip
// names, hostile entries); see its usage text.
inline const std::string kMakeTestArchives = QINGLAN_SOURCE_DIR "/tests/archive/make_test_archives.py";
// The modification time the sample files carry: 2001-02-03 04:05:06 UTC.
inline constexpr std::time_t kSampleFileTime = 981173106;

// A path in single quotes for a shell command.
std::string Quoted(const std::filesystem::path& path);
// Runs a shell command quietly; a failure fails the test.
void RunTool(const std::string& command);

// Writes the file (and its folders) with the mode and the sample time.
void WriteFile(const std::filesystem::path& path, const std::string& bytes,
               std::filesystem::perms mode = std::filesystem::perms(0644));
std::string ReadFile(const std::filesystem::path& path);
std::string RandomBytes(size_t size, unsigned seed);
// Words and line breaks: text that compresses well.
std::string SampleText(size_t size, unsigned seed);

// A small tree of sample files under `root`: text, random bytes, a Chinese
// folder and file name, an executable, an empty file and an empty folder.
void WriteSampleTree(const std::filesystem::path& root);
// Adds 8 MiB below root/bulk, so that a 7z made with a small dictionary on
// several threads holds several independent blocks.
void AddBulkFiles(const std::filesystem::path& root);

// Everything under a folder: type ('f', 'd' or 'l'), bytes (or link target)
// and permission bits, by path relative to the folder.
struct Node {
    char type;
    std::string content;
    unsigned mode;
    bool operator==(const Node&) const = default;
};
using FolderTree = std::map<std::string, Node>;
FolderTree Tree(const std::filesystem::path& root);
// The names of a tree, one a line, for failure messages.
std::string Describe(const FolderTree& tree);

// The tree that `make_test_archives.py gbk-zip` holds: GBK names without the
// UTF-8 flag, one name flagged UTF-8, a folder and an executable.
FolderTree GbkZipTree();

// A test of the real archiver library, mapped from the program's data for
// the whole suite: the sample tree in source_, an output folder out_.
class ArchiverLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Extracts as the installation does (-r -aoa -y, with -mmt when
    // `multiThread`), or with another overwrite mode of the wrapper.
    int Extract(const std::filesystem::path& archive, bool multiThread = true, const std::vector<Text>& files = {},
                int overwriteMode = 1);
    // The library's output text for the installation's command on `archive`.
    std::string Report(const std::filesystem::path& archive);

    TempFolder temp_;
    std::filesystem::path source_, out_;
};

// Presses cancel in the archiver's progress dialog as soon as events run,
// which its dialog lets happen right after it shows.
void CancelTheArchiverDialogWhenItShows();

}  // namespace qinglan::testing
