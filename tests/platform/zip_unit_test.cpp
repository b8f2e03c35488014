// The zip unit against archives written by Python's zipfile, which stores
// whatever names, rights and file kinds it is given, as a hostile or damaged
// archive would hold them.
#include "platform/zip_unit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/gbk.h"
#include "helpers/temp_folder.h"

namespace qinglan::platform {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ZipUnitTest : public ::testing::Test {
protected:
    // Writes archive.zip with the Python statements in `entries`, which add to
    // the ZipFile z; entry(name, data, mode) adds a file with Unix rights.
    void MakeArchive(const std::string& entries) {
        const std::string script = home_ / "make.py";
        std::ofstream(script) << "import zipfile, sys\n"
                                 "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED)\n"
                                 "def entry(name, data, mode, kind=0o100000):\n"
                                 "    info = zipfile.ZipInfo(name)\n"
                                 "    info.create_system = 3\n"
                                 "    info.external_attr = (kind | mode) << 16\n"
                                 "    z.writestr(info, data)\n"
                              << entries << "\nz.close()\n";
        ASSERT_EQ(std::system(("python3 " + script + " " + Archive()).c_str()), 0);
    }
    std::string Archive() const { return home_ / "archive.zip"; }
    bool Unpack(const UnpackOptions& options = {}) {
        return UnpackZip(Utf8ToGbk(Archive()), Utf8ToGbk(Target().string()), options);
    }
    fs::path Target() const { return home_.Path() / "target"; }
    static unsigned Mode(const fs::path& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
    // Every file below the target, as relative paths.
    std::vector<std::string> Written() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(Target()))
            if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), Target()).string());
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::TempFolder home_;
};

TEST_F(ZipUnitTest, RightsAreKeptUpToRwxrxrxWithoutSetIdOrSticky) {
    struct Case {
        const char* name;
        unsigned stored;
        unsigned plain;      // as unpacked
        unsigned ownerOnly;  // as unpacked for the working folder
    };
    const Case cases[] = {
        {"program", 0755, 0755, 0700}, {"setuid", 04755, 0755, 0700},        {"setgid", 02711, 0711, 0700},
        {"sticky", 01777, 0755, 0700}, {"world-writable", 0666, 0644, 0600}, {"private", 0600, 0600, 0600},
        {"no-rights", 0, 0644, 0600},
    };
    std::string entries;
    for (const Case& c : cases)
        entries += "entry('" + std::string(c.name) + "', b'x', " + std::to_string(c.stored) + ")\n";
    MakeArchive(entries);
    for (const bool ownerOnly : {false, true}) {
        SCOPED_TRACE(ownerOnly ? "owner only" : "plain");
        fs::remove_all(Target());
        EXPECT_TRUE(Unpack({.ownerOnly = ownerOnly}));
        for (const Case& c : cases)
            EXPECT_EQ(Mode(Target() / c.name), ownerOnly ? c.ownerOnly : c.plain)
                << c.name << " " << std::oct << c.stored;
    }
}

TEST_F(ZipUnitTest, LinksAndOtherKindsAreRefused) {
    MakeArchive(
        "entry('link', '/etc/passwd', 0o777, 0o120000)\n"  // a link out of the folder
        "entry('inner-link', 'plain', 0o777, 0o120000)\n"  // even one that stays inside
        "entry('fifo', '', 0o644, 0o010000)\n"
        "entry('device', '', 0o644, 0o060000)\n"
        "entry('plain', b'kept', 0o644)\n");
    EXPECT_FALSE(Unpack());
    EXPECT_EQ(Written(), std::vector<std::string>{"plain"});
    EXPECT_EQ(FileText(Target() / "plain"), "kept");
}

TEST_F(ZipUnitTest, NamesAreBoundedAndRead) {
    // 4096 bytes and more: the length at which a fixed name buffer is read past
    // its end; a part longer than a file system holds; a zero byte in a name.
    MakeArchive(
        "entry('d/' * 2048, b'x', 0o644)\n"
        "entry('e/' * 2047 + 'ff', b'x', 0o644)\n"
        "entry('a' * 5000, b'x', 0o644)\n"
        "entry('x/' + 'p' * 256, b'x', 0o644)\n"
        "entry('zero-Q-name', b'x', 0o644)\n"
        "entry('ok/' + 'n' * 255, b'fine', 0o644)\n"
        "entry('s/' * 511 + 'z', b'longest', 0o644)\n");
    // Python keeps zero bytes out of the names it writes: one is put in here.
    std::string bytes = FileText(Archive());
    for (size_t at = bytes.find("zero-Q-name"); at != std::string::npos; at = bytes.find("zero-Q-name", at))
        bytes[at + 5] = '\0';
    std::ofstream(Archive(), std::ios::binary | std::ios::trunc) << bytes;

    EXPECT_FALSE(Unpack());
    std::string longest;
    for (int i = 0; i < 511; ++i) longest += "s/";
    EXPECT_EQ(Written(), (std::vector<std::string>{"ok/" + std::string(255, 'n'), longest + "z"}));
    EXPECT_EQ(FileText(Target() / (longest + "z")), "longest");
}

TEST_F(ZipUnitTest, AFileWhoseBytesFailTheirCheckLeavesTheOldOneWhole) {
    for (const char* compression : {"zipfile.ZIP_STORED", "zipfile.ZIP_DEFLATED"}) {
        SCOPED_TRACE(compression);
        MakeArchive("z.compression = " + std::string(compression) +
                    "\n"
                    "entry('first', b'new first', 0o644)\n"
                    "entry('aria2c', b'E' * 200000, 0o755)\n"
                    "entry('last', b'new last', 0o644)\n");
        // Damage one byte in the middle of aria2c's data.
        std::string bytes = FileText(Archive());
        const size_t data = bytes.find("aria2c") + 6;
        ASSERT_NE(data, std::string::npos + 6);
        const size_t middle = data + (bytes.find("last") - data) / 2;
        bytes[middle] = static_cast<char>(bytes[middle] ^ 0x20);
        std::ofstream(Archive(), std::ios::binary | std::ios::trunc) << bytes;

        fs::remove_all(Target());
        fs::create_directories(Target());
        std::ofstream(Target() / "aria2c") << "old engine";
        fs::permissions(Target() / "aria2c", fs::perms::owner_all);
        EXPECT_FALSE(Unpack());
        EXPECT_EQ(FileText(Target() / "aria2c"), "old engine");
        EXPECT_EQ(Mode(Target() / "aria2c"), 0700u);
        // The sound entries around it are unpacked, and nothing half-written is left.
        EXPECT_EQ(FileText(Target() / "first"), "new first");
        EXPECT_EQ(FileText(Target() / "last"), "new last");
        EXPECT_EQ(Written(), (std::vector<std::string>{"aria2c", "first", "last"}));
    }
}

}  // namespace
}  // namespace qinglan::platform
