#include "app/common/working_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "app/startup/system_checks.h"
#include "base/gbk.h"
#include "helpers/temp_folder.h"
#include "platform/files.h"
#include "platform/zip_unit.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;

class WorkingFolderTest : public ::testing::Test {
protected:
    void SetUp() override { home_.UseAsAppData(); }
    fs::path Folder() const { return home_.Path() / "datatemp"; }
    testing::TempFolder home_;
};

TEST_F(WorkingFolderTest, FirstStartWritesAndUnpacksTheEngine) {
    PrepareWorkingFolder();
    for (const char* name :
         {"Aria2.zip", "aria2c", "libaria2.so.0", "aria2.conf", "aria2.session", "dht.dat", "dht6.dat"})
        EXPECT_TRUE(fs::exists(Folder() / name)) << name;
    EXPECT_TRUE(fs::status(Folder() / "aria2c").permissions() != fs::perms::none &&
                (fs::status(Folder() / "aria2c").permissions() & fs::perms::owner_exec) != fs::perms::none)
        << "the engine must stay executable";
    // The carried configuration keeps the engine's control interface on this machine.
    std::ifstream conf(Folder() / "aria2.conf");
    const std::string text((std::istreambuf_iterator<char>(conf)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nrpc-listen-all=false\n"), std::string::npos);
    // The most connections per server that aria2 1.36 accepts.
    EXPECT_NE(text.find("\nmax-connection-per-server=16\n"), std::string::npos);
}

TEST_F(WorkingFolderTest, FolderAndFilesAreTheUsersAlone) {
    // A folder left by an earlier version, open to all, with a file of its own.
    fs::create_directories(Folder());
    fs::permissions(Folder(), fs::perms::all);
    std::ofstream(Folder() / "downloadconfig.ini") << "[配置]\r\n";
    fs::permissions(Folder() / "downloadconfig.ini",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    PrepareWorkingFolder();
    const auto mode = [](const fs::path& path) {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    };
    EXPECT_EQ(mode(Folder()), 0700u);
    for (const auto& entry : fs::directory_iterator(Folder())) {
        const bool program = entry.path().filename() == "aria2c";
        EXPECT_EQ(mode(entry.path()), program ? 0700u : 0600u) << entry.path();
    }
}

TEST_F(WorkingFolderTest, ArchiveIsWrittenOnlyWhenMissingAndUnpackedEveryStart) {
    PrepareWorkingFolder();
    // A deleted engine is repaired by the next start's unpacking.
    fs::remove(Folder() / "aria2c");
    PrepareWorkingFolder();
    EXPECT_TRUE(fs::exists(Folder() / "aria2c"));
    // An existing archive is kept as it is, even one of another make.
    fs::remove(Folder() / "Aria2.zip");
    PrepareWorkingFolder();
    EXPECT_EQ(platform::ReadFileBytes(WorkingFolderFile("Aria2.zip")), CarriedEngineArchive());
}

TEST_F(WorkingFolderTest, APreparationStartedAheadIsWaitedFor) {
    PrepareWorkingFolderAhead();
    FinishPreparingWorkingFolder();
    EXPECT_TRUE(fs::exists(Folder() / "libaria2.so.0"));
    // Without one started ahead, start-up prepares the folder itself.
    fs::remove(Folder() / "aria2c");
    FinishPreparingWorkingFolder();
    EXPECT_TRUE(fs::exists(Folder() / "aria2c"));
}

TEST_F(WorkingFolderTest, DamagedArchiveIsNotRewrittenAndUnpacksNothing) {
    fs::create_directories(Folder());
    std::ofstream(Folder() / "Aria2.zip") << "not a zip archive";
    PrepareWorkingFolder();
    EXPECT_FALSE(fs::exists(Folder() / "aria2c"));
    EXPECT_EQ(fs::file_size(Folder() / "Aria2.zip"), 17u);
}

TEST_F(WorkingFolderTest, DirectoryTree) {
    const Text deep = Utf8ToGbk((home_.Path() / "一/二/三").string());
    EXPECT_FALSE(DirectoryExists(deep));
    EXPECT_TRUE(CreateDirectoryTree(deep));
    EXPECT_TRUE(fs::is_directory(home_.Path() / "一/二/三"));
    EXPECT_TRUE(CreateDirectoryTree(deep));   // existing levels are passed over
    EXPECT_FALSE(CreateDirectoryTree("ab"));  // fewer than 3 characters: nothing is done
    EXPECT_FALSE(DirectoryExists(""));
    EXPECT_TRUE(IsWindows64Bit() == (sizeof(void*) == 8));
}

TEST_F(WorkingFolderTest, ZipUnitNeverWritesOutsideTheFolder) {
    // The zip tool refuses to store such names, so the hostile archive is written by Python's zipfile.
    const fs::path archive = home_.Path() / "hostile.zip";
    const fs::path outside = home_.Path() / "evil.txt";
    const std::string script = "import zipfile; z = zipfile.ZipFile('" + archive.string() +
                               "', 'w'); z.writestr('inside/ok.txt', 'in'); z.writestr('../evil.txt', 'x'); "
                               "z.writestr('inside/../../evil.txt', 'x'); z.writestr('" +
                               outside.string() + "', 'x'); z.writestr('..\\\\evil.txt', 'x'); z.close()";
    ASSERT_EQ(std::system(("python3 -c \"" + script + "\"").c_str()), 0);
    const fs::path target = home_.Path() / "target";
    platform::UnpackZip(Utf8ToGbk(archive.string()), Utf8ToGbk(target.string()));
    EXPECT_TRUE(fs::exists(target / "inside" / "ok.txt"));
    EXPECT_FALSE(fs::exists(outside));
    size_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(home_.Path()))
        written += entry.is_regular_file() && entry.path() != archive;
    EXPECT_EQ(written, 1u);
}

}  // namespace
}  // namespace qinglan
