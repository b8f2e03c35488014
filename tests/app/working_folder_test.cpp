#include "app/common/working_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/startup/system_checks.h"
#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/temp_folder.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "platform/shared_use_lock.h"
#include "platform/zip_unit.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;

unsigned Mode(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// A variable of the environment set (or unset, for nothing) until the end of
// the scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedVariable() { Set(old_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void Set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    const char* name_;
    std::optional<std::string> old_;
};

// Another program's folder of the name the program's earlier versions used.
void MakeAnotherProgramsDatatemp(const fs::path& data) {
    fs::create_directories(data / "datatemp" / "notes");
    std::ofstream(data / "datatemp" / "notes" / "other.db") << "another program's data";
    fs::permissions(data / "datatemp", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                           fs::perms::others_read | fs::perms::others_exec);
}

class WorkingFolderTest : public ::testing::Test {
protected:
    void SetUp() override { home_.UseAsAppData(); }
    fs::path Folder() const { return home_.WorkingFolder(); }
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
    // A folder left by an earlier start, opened to all since, with a file of its own.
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
    const std::span<const std::uint8_t> carried = CarriedEngineArchive();
    EXPECT_EQ(platform::ReadFileBytes(WorkingFolderFile("Aria2.zip")), ByteArray(carried.begin(), carried.end()));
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

// The folder is the program's own, named after it, in the data folder; the
// name "datatemp" of earlier versions is one any program may use.
TEST_F(WorkingFolderTest, AnotherProgramsDatatempIsNeitherTakenOverNorRemoved) {
    MakeAnotherProgramsDatatemp(home_.Path());
    const testing::FolderTree before = testing::Tree(home_.Path());
    EXPECT_EQ(WorkingFolder(), Utf8ToGbk((home_.Path() / "qinglan-downloader").string()));
    ASSERT_TRUE(PrepareWorkingFolder());
    EXPECT_EQ(Mode(Folder()), 0700u);
    RemoveWorkingFolder();
    EXPECT_EQ(testing::Tree(home_.Path()), before);  // its own folder gone, datatemp as it was
}

// Without a data folder there is no working folder: never one relative to
// the folder the program was started in, which may hold the user's own
// "datatemp" (or anything of the program's names).
TEST_F(WorkingFolderTest, WithoutADataFolderThereIsNoneAndTheCurrentFolderIsLeftAlone) {
    struct Case {
        const char* why;
        std::optional<std::string> dataHome, home;
    };
    const fs::path started = fs::current_path();
    for (const Case& c :
         {Case{"neither", std::nullopt, std::nullopt}, Case{"both empty", "", ""},
          Case{"relative data folder, no home", "data", std::nullopt}, Case{"relative home", std::nullopt, "home"}}) {
        SCOPED_TRACE(c.why);
        testing::TempFolder current;
        fs::create_directories(current.Path() / "datatemp");
        std::ofstream(current.Path() / "datatemp" / "mine.txt") << "the user's";
        fs::create_directories(current.Path() / "qinglan-downloader");
        const auto before = testing::Tree(current.Path());
        fs::current_path(current.Path());
        {
            const ScopedVariable dataHome("XDG_DATA_HOME", c.dataHome);
            const ScopedVariable home("HOME", c.home);
            EXPECT_EQ(WorkingFolder(), "");
            EXPECT_EQ(WorkingFolderFile("aria2c"), "");
            EXPECT_FALSE(PrepareWorkingFolder());
            RemoveWorkingFolder();
        }
        fs::current_path(started);
        EXPECT_EQ(testing::Tree(current.Path()), before);
    }
    // An absolute home without a data folder: its usual one.
    const ScopedVariable dataHome("XDG_DATA_HOME", std::nullopt);
    const ScopedVariable home("HOME", home_.Path().string());
    EXPECT_EQ(WorkingFolder(), Utf8ToGbk((home_.Path() / ".local/share/qinglan-downloader").string()));
}

// A folder of the program's name that the program did not make is left as it
// is, and the program has no working folder then.
TEST_F(WorkingFolderTest, AFolderOfItsNameThatItDidNotMakeIsLeftAsItIs) {
    const fs::path elsewhere = home_.Path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* why;
        void (*make)(const fs::path& folder, const fs::path& elsewhere);
    };
    const Case cases[] = {
        {"a folder holding what is not the program's",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder / "notes");
             std::ofstream(folder / "notes" / "other.db") << "x";
             std::ofstream(folder / "downloadconfig.ini") << "[x]";
             fs::permissions(folder, fs::perms::all);
         }},
        {"a link to another folder",
         [](const fs::path& folder, const fs::path& target) { fs::create_directory_symlink(target, folder); }},
        {"a file", [](const fs::path& folder, const fs::path&) { std::ofstream(folder) << "x"; }},
        {"another account's folder",
         [](const fs::path& folder, const fs::path&) {
             fs::create_directories(folder);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        if (std::string(c.why) == "another account's folder" && ::geteuid() != 0) continue;  // needs root's chown
        c.make(Folder(), elsewhere);
        const auto before = testing::Tree(home_.Path());
        EXPECT_FALSE(PrepareWorkingFolder());
        RemoveWorkingFolder();
        EXPECT_EQ(testing::Tree(home_.Path()), before);
        fs::remove_all(Folder());
    }
}

// The close after an installation (and a failed engine start) removes what the
// program put into its folder: no file it did not make, so no folder either
// while one is left in it.
TEST_F(WorkingFolderTest, RemovalTakesOnlyWhatTheProgramPutThere) {
    ASSERT_TRUE(PrepareWorkingFolder());
    ASSERT_TRUE(platform::WriteIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录"), "/d/"));
    ASSERT_TRUE(platform::WriteFileBytes(MusicFilePath(), TextToBytes("ID3")));
    // Files being written when an earlier run ended.
    for (const char* name : {"aria2.run-Ab12Cd.conf", ".unpack-Ab12Cd", ".Aria2.zip.Ab12Cd", ".Bgm.mp3.download-Ab12Cd",
                             "downloadconfig.ini.tmp4711"})
        std::ofstream(Folder() / name) << "x";
    // The user's own, put there by hand.
    fs::create_directories(Folder() / "存档");
    std::ofstream(Folder() / "存档" / "a.sav") << "saved";
    std::ofstream(Folder() / "aria2c.bak") << "mine";
    RemoveWorkingFolder();
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(Folder()))
        left.push_back(fs::relative(entry.path(), Folder()).string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"aria2c.bak", "in-use.lock", "存档", "存档/a.sav"}));
    // Still the program's folder (its lock marks it), taken at the next start.
    ASSERT_TRUE(PrepareWorkingFolder());
    EXPECT_TRUE(fs::exists(Folder() / "aria2c"));
    // Once the user's files are gone, the whole folder goes.
    fs::remove_all(Folder() / "存档");
    fs::remove(Folder() / "aria2c.bak");
    RemoveWorkingFolder();
    EXPECT_FALSE(fs::exists(Folder()));
}

// Two copies of the program share the folder: the one that closes after an
// installation leaves it to the other, which still runs from it.
TEST_F(WorkingFolderTest, RemovalWaitsForTheLastCopyThatUsesTheFolder) {
    ASSERT_TRUE(PrepareWorkingFolder());
    platform::SharedUseLock otherCopy;
    ASSERT_TRUE(otherCopy.HoldShared(Utf8ToGbk((Folder() / "in-use.lock").string())));
    RemoveWorkingFolder();
    EXPECT_TRUE(fs::exists(Folder() / "aria2c"));
    EXPECT_TRUE(fs::exists(Folder() / "Aria2.zip"));
    otherCopy.Release();
    RemoveWorkingFolder();
    EXPECT_FALSE(fs::exists(Folder()));
    // A copy that waited while the folder went makes it anew.
    ASSERT_TRUE(PrepareWorkingFolder());
    EXPECT_TRUE(fs::exists(Folder() / "aria2c"));
}

// The download folder an earlier version remembered in its datatemp is carried
// over; the old file stays as it was, and a setting of the program's own wins.
TEST_F(WorkingFolderTest, TheEarlierVersionsDownloadFolderIsCarriedOver) {
    MakeAnotherProgramsDatatemp(home_.Path());
    const Text earlier = Utf8ToGbk((home_.Path() / "datatemp" / "downloadconfig.ini").string());
    ASSERT_TRUE(platform::WriteIniText(earlier, Gbk("配置"), Gbk("下载目录"), Gbk("/游戏/下载/")));
    const testing::FolderTree before = testing::Tree(home_.Path() / "datatemp");
    const unsigned mode = Mode(home_.Path() / "datatemp");
    ASSERT_TRUE(PrepareWorkingFolder());
    EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录")), Gbk("/游戏/下载/"));
    EXPECT_EQ(testing::Tree(home_.Path() / "datatemp"), before);
    EXPECT_EQ(Mode(home_.Path() / "datatemp"), mode);

    ASSERT_TRUE(platform::WriteIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录"), Gbk("/新/")));
    ASSERT_TRUE(PrepareWorkingFolder());
    EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录")), Gbk("/新/"));

    // A file that another account could have written, or a link, is not read.
    struct Case {
        const char* why;
        void (*change)(const fs::path& file);
    };
    const Case untrusted[] = {
        {"open to all",
         [](const fs::path& file) { fs::permissions(file, fs::perms::others_write, fs::perm_options::add); }},
        {"a link",
         [](const fs::path& file) {
             fs::rename(file, file.string() + ".real");
             fs::create_symlink(file.string() + ".real", file);
         }},
        {"another account's", [](const fs::path& file) { ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); }},
    };
    for (const Case& c : untrusted) {
        SCOPED_TRACE(c.why);
        if (std::string(c.why) == "another account's" && ::geteuid() != 0) continue;  // needs root's chown
        RemoveWorkingFolder();
        ASSERT_TRUE(platform::WriteIniText(earlier, Gbk("配置"), Gbk("下载目录"), Gbk("/别人的/")));
        c.change(platform::GbkPath(earlier));
        ASSERT_TRUE(PrepareWorkingFolder());
        EXPECT_EQ(platform::ReadIniText(SettingsFilePath(), Gbk("配置"), Gbk("下载目录")), "");
        fs::remove(platform::GbkPath(earlier));
        fs::remove(platform::GbkPath(earlier + ".real"));
    }
}

}  // namespace
}  // namespace qinglan
