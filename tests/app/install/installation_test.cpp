// The installation through the real main window in Qt's offscreen platform:
// real packages made at test time, the real archiver library mapped from the
// program's data and its progress dialog, a stand-in engine that records the
// shutdown request, and the runtime's test hooks in place of the message
// boxes, the shell and the end of the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/common/program_values.h"
#include "app/common/working_folder.h"
#include "app/engine/engine_process.h"
#include "app/install/install_package.h"
#include "app/install/installation_module.h"
#include "app/ui/installation_call.h"
#include "app/ui/main_window.h"
#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/fake_provider.h"
#include "helpers/temp_folder.h"
#include "platform/disk_space.h"
#include "platform/runtime/message_box.h"
#include "platform/runtime/program.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/top_level_windows.h"
#include "support/archive/archiver_library.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace main_window;
using namespace qinglan::testing;

struct MessageBoxShown {
    Text text, title;
    int type;
};

// The archiver's progress dialog while it shows; null when there is none.
QWidget* ArchiverDialog() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (platform::WindowClassName(window) == platform::kDialogClassName && window->isVisible()) return window;
    return nullptr;
}

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        temp_.UseAsAppData();
        InitInstallationModule();
        downloads_ = temp_.Path() / "下载";
        installFolder_ = temp_.Path() / "游戏";
        fs::create_directories(downloads_);
        music_ = GbkToUtf8(MusicFilePath());
        WriteFile(music_, "music");

        const std::string engineUrl = engine_.Url("");
        EngineRpcClient.RpcPort = engineUrl.substr(engineUrl.rfind(':') + 1);
        StandInForEngineProcess();  // the fake engine runs in the test's own process
        platform::RuntimeTestHooks& hooks = platform::TestHooks();
        hooks.messageBox = [this](const Text& text, const Text& title, int type) {
            boxes_.push_back({text, title, type});
            return answer_;
        };
        hooks.endProgram = [this](int code) { ends_.push_back(code); };
        hooks.shellOpen = [this](const Text& target) { opened_.push_back(target); };

        // The main window as the start button's handler leaves it: the folders
        // chosen, the progress page showing.
        platform::Form& window = CreateMainWindow([] {});
        window.Load();
        window.Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(downloads_.string() + "/"));
        window.Ctl(kInstallFolderEdit).SetText(Utf8ToGbk(installFolder_.string() + "/"));
        window.Ctl(kPages).SetCurrentPage(kProgressPage);

        source_ = temp_.Path() / "source";
        WriteSampleTree(source_);
    }

    void TearDown() override {
        platform::TestHooks() = {};
        platform::DiskFreeSpaceTestHook() = nullptr;
        PlugInInstallation({});
        ReleaseMainWindow();
    }

    platform::Form& Window() { return MainWindow(); }
    platform::Control Ctl(const char* name) { return MainWindow().Ctl(name); }

    // Puts a package of that name into the download folder and names it the
    // package to install.
    fs::path UsePackage(const std::string& name) {
        StartupConfig.PackageFileName = Utf8ToGbk(name);
        return downloads_ / name;
    }
    fs::path Make7zPackage(const std::string& name, const std::string& switches = "-mmt=1") {
        const fs::path package = UsePackage(name);
        RunTool("cd " + Quoted(source_) + " && 7z a -t7z " + switches + " " + Quoted(package) + " .");
        return package;
    }
    void AddBulk() { AddBulkFiles(source_); }

    int ShutdownRequests() const {
        int count = 0;
        for (const ArrivedRequest& request : engine_.Requests())
            count += request.body.find("aria2.shutdown") != std::string::npos;
        return count;
    }

    void ExpectInstalled(const FolderTree& expected) {
        const FolderTree tree = Tree(installFolder_);
        EXPECT_EQ(tree, expected) << Describe(tree);
        EXPECT_EQ(Window().Caption(), Gbk("安装完成"));
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kFinishedPage);
        EXPECT_TRUE(Ctl(kMusicBox).IsEnabled());
        EXPECT_FALSE(Ctl(kMusicBox).IsChecked());
        EXPECT_EQ(Ctl(kStateLabel).GetText(), Gbk("正在安装"));
        for (const char* hidden : {kProgressBar, kProgressFrame, kProgressLabel, kProgressHint, kAutoInstallBox})
            EXPECT_FALSE(Ctl(hidden).IsVisible()) << hidden;
        EXPECT_FALSE(Ctl(kInfoPanel).IsVisible());
        EXPECT_TRUE(opened_.empty());
        EXPECT_TRUE(ends_.empty());
        EXPECT_EQ(ShutdownRequests(), 1);
    }

    void ExpectFailurePanel(const fs::path& package) {
        EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
        EXPECT_FALSE(Ctl(kInfoReadButton).IsVisible());
        EXPECT_TRUE(Ctl(kInstallErrorReadButton).IsVisible());
        EXPECT_TRUE(Ctl(kInstallFolderEdit).IsVisible());
        EXPECT_TRUE(Ctl(kInfoDetails).IsVisible());
        EXPECT_FALSE(Ctl(kInfoText).IsVisible());
        EXPECT_EQ(Ctl(kInfoDetails).GetText(), Gbk("安装失败了请手动解压吧"));
        EXPECT_EQ(Ctl(kStateLabel).GetText(), Gbk("安装失败了请手动解压吧"));
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
        EXPECT_EQ(opened_, std::vector<Text>{Utf8ToGbk(package.string())}) << "the package is opened for the user";
        EXPECT_NE(GetInMemoryDllProc(ArchiverLibrary, "SevenZip"), 0u) << "the library stays mapped";
    }

    TempFolder temp_;
    FakeProvider engine_{[](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"id":1,"jsonrpc":"2.0","result":"OK"})", "application/json");
    }};
    fs::path downloads_, installFolder_, source_, music_;
    std::vector<MessageBoxShown> boxes_;
    std::vector<int> ends_;
    std::vector<Text> opened_;
    int answer_ = platform::kMessageBoxAnswerNo;
};

// One package of each kind the program meets, installed to the exact bytes,
// names, modes and links.
struct PackageKind {
    const char* name;
    enum { SevenZip, GbkZip, TarGz } kind;
};

void PrintTo(const PackageKind& package, std::ostream* out) { *out << package.name; }

class PackageInstallation : public Installation, public ::testing::WithParamInterface<PackageKind> {};

TEST_P(PackageInstallation, InstallsTheExactFilesAndShowsTheFinishedPage) {
    AddBulk();
    fs::create_symlink("blob.bin", source_ / "data/link");
    FolderTree expected = Tree(source_);
    const fs::path package = UsePackage(GetParam().name);
    switch (GetParam().kind) {
        case PackageKind::SevenZip:
            expected.erase("data/link");  // 7z keeps no links
            fs::remove(source_ / "data/link");
            RunTool("cd " + Quoted(source_) + " && 7z a -m0=lzma2 -md=256k -mmt=4 " + Quoted(package) + " .");
            break;
        case PackageKind::GbkZip:
            RunTool("python3 " + Quoted(kMakeTestArchives) + " gbk-zip " + Quoted(package));
            expected = GbkZipTree();
            break;
        case PackageKind::TarGz:
            RunTool("tar czf " + Quoted(package) + " -C " + Quoted(source_) + " .");
            break;
    }
    InstallPackage();
    ExpectInstalled(expected);
    EXPECT_TRUE(fs::exists(package)) << "nothing asks to delete it";
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(fs::exists(music_)) << "the music file stays";
}

INSTANTIATE_TEST_SUITE_P(Packages, PackageInstallation,
                         ::testing::Values(PackageKind{"客户端.7z", PackageKind::SevenZip},
                                           PackageKind{"client.zip", PackageKind::GbkZip},
                                           PackageKind{"client.tar.gz", PackageKind::TarGz}),
                         [](const auto& info) {
                             return std::string(info.param.kind == PackageKind::SevenZip ? "SevenZip"
                                                : info.param.kind == PackageKind::GbkZip ? "GbkZip"
                                                                                         : "TarGz");
                         });

TEST_F(Installation, DamagedPackageShowsTheFailurePanelAndOpensThePackage) {
    const fs::path package = UsePackage("damaged.7z");
    WriteFile(package, "7z\xBC\xAF\x27\x1C" + RandomBytes(50000, 7));
    InstallPackage();
    ExpectFailurePanel(package);
    EXPECT_EQ(ShutdownRequests(), 1);
    EXPECT_EQ(Window().Caption(), Gbk("正在安装"));
    EXPECT_TRUE(ends_.empty());
}

// A package that arrived empty, or as zeros, is no archive: the installation
// fails instead of reporting an installed program.
TEST_F(Installation, PackageThatIsNoArchiveShowsTheFailurePanel) {
    for (const std::string& bytes : {std::string(), std::string(1024, '\0')}) {
        SCOPED_TRACE(bytes.size());
        opened_.clear();
        const fs::path package = UsePackage("client.7z");
        WriteFile(package, bytes);
        InstallPackage();
        ExpectFailurePanel(package);
        UnloadArchiverDll();
        ArchiverLibrary = nullptr;
    }
}

TEST_F(Installation, CancelInTheDialogShowsTheFailurePanel) {
    AddBulk();
    const fs::path package = Make7zPackage("client.7z", "-m0=lzma2 -md=256k -mmt=4");
    CancelTheArchiverDialogWhenItShows();
    InstallPackage();
    ExpectFailurePanel(package);
    EXPECT_FALSE(fs::exists(installFolder_ / "bulk/random.bin")) << "cancelled before anything was written";
}

// A name that ends in "rar" is never extracted: the package is opened for the
// user, the music stops and its file goes, a message explains, the program
// ends. Upper-case letters do not count.
TEST_F(Installation, RarPackageIsRefusedAndTheProgramEnds) {
    for (const char* name : {"client.rar", "clientrar"}) {
        SCOPED_TRACE(name);
        boxes_.clear();
        ends_.clear();
        opened_.clear();
        WriteFile(music_, "music");
        const fs::path package = Make7zPackage(name);
        InstallPackage();
        EXPECT_EQ(opened_, std::vector<Text>{Utf8ToGbk(package.string())});
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].text, Gbk("rar安装失败了请手动解压吧！"));
        EXPECT_EQ(boxes_[0].title, Gbk("信息："));
        EXPECT_EQ(boxes_[0].type, platform::kMessageBoxIconInformation);
        EXPECT_EQ(ends_, std::vector<int>{0});
        EXPECT_FALSE(fs::exists(music_));
        EXPECT_FALSE(fs::exists(installFolder_)) << "nothing extracted";
        EXPECT_EQ(Ctl(kStateLabel).GetText(), Gbk("正在初始化下载引擎")) << "the page is not touched";
    }
    EXPECT_EQ(ShutdownRequests(), 2) << "the engine is stopped first all the same";
}

TEST_F(Installation, UpperCaseRarIsExtractedLikeAnyOtherPackage) {
    Make7zPackage("client.RAR");
    InstallPackage();
    ExpectInstalled(Tree(source_));
    EXPECT_TRUE(fs::exists(music_));
}

// The free space of the install folder's file system comes from a stand-in for
// the file system's answer; the package is a real file of the size each case
// needs (a tar archive padded with empty blocks, which stays a valid archive).
TEST_F(Installation, TooLittleSpaceShowsTheSpacePanelAndExtractsNothing) {
    const struct {
        std::int64_t packageBytes;
        std::uint64_t freeMb;
        bool fits;
        const char* message;
    } cases[] = {
        {3 << 20, 3, true, nullptr},           // 3.00 against 3: equal is enough
        {(3 << 20) + 5000, 3, true, nullptr},  // still 3.00
        {(3 << 20) + 6144, 3, false, "错误提示：安装需要3.01MB当前选择位置剩余3MB\r\n剩余空间不足，请更换安装位置"},
        {(7 << 19), 3, false, "错误提示：安装需要3.5MB当前选择位置剩余3MB\r\n剩余空间不足，请更换安装位置"},
        {(7 << 19), 0, false, "错误提示：安装需要3.5MB当前选择位置剩余0Byte\r\n剩余空间不足，请更换安装位置"},
    };
    std::string askedFolder;
    std::uint64_t freeBytes = 0;
    platform::DiskFreeSpaceTestHook() = [&](const char* folder, std::uint64_t* available, std::uint64_t* total,
                                            std::uint64_t* free) {
        askedFolder = folder ? folder : "";
        *available = *free = freeBytes;
        *total = freeBytes * 2;
        return true;
    };
    WriteFile(source_ / "bulk/text.txt", SampleText(1 << 20, 5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packageBytes);
        fs::remove_all(installFolder_);
        const fs::path package = UsePackage("client.tar");
        RunTool("tar cf " + Quoted(package) + " -C " + Quoted(source_) + " .");
        ASSERT_LE(static_cast<std::int64_t>(fs::file_size(package)), c.packageBytes);
        // Written out, not extended with a hole: a sparse file takes less space.
        std::ofstream(package, std::ios::binary | std::ios::app)
            << std::string(static_cast<size_t>(c.packageBytes) - fs::file_size(package), '\0');
        ASSERT_EQ(static_cast<std::int64_t>(fs::file_size(package)), c.packageBytes);
        freeBytes = c.freeMb << 20;
        CreateMainWindow([] {}).Load();
        Ctl(kDownloadFolderEdit).SetText(Utf8ToGbk(downloads_.string() + "/"));
        Ctl(kInstallFolderEdit).SetText(Utf8ToGbk(installFolder_.string() + "/"));
        Ctl(kPages).SetCurrentPage(kProgressPage);

        InstallPackage();
        EXPECT_EQ(askedFolder, installFolder_.string() + "/");
        EXPECT_EQ(DownloadTask.FreeSpaceMb, static_cast<std::int64_t>(c.freeMb));
        if (c.fits) {
            EXPECT_EQ(Ctl(kPages).CurrentPage(), kFinishedPage);
            EXPECT_EQ(ReadFile(installFolder_ / "bulk/text.txt"), SampleText(1 << 20, 5));
            continue;
        }
        EXPECT_FALSE(fs::exists(installFolder_)) << "nothing extracted";
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kProgressPage);
        EXPECT_TRUE(Ctl(kInfoPanel).IsVisible());
        EXPECT_EQ(Ctl(kInfoPanel).Top(), 207);
        EXPECT_FALSE(Ctl(kInfoReadButton).IsVisible());
        EXPECT_TRUE(Ctl(kInstallErrorReadButton).IsVisible());
        EXPECT_TRUE(Ctl(kInstallFolderEdit).IsVisible());
        EXPECT_FALSE(Ctl(kInfoDetails).IsVisible());
        EXPECT_TRUE(Ctl(kInfoText).IsVisible());
        EXPECT_EQ(Ctl(kInfoText).GetText(), Gbk(c.message));
        EXPECT_EQ(Ctl(kStateLabel).GetText(), Gbk("剩余空间不足，请更换安装位置"));
        EXPECT_TRUE(Ctl(kMusicBox).IsEnabled()) << "nothing of the installing state";
        EXPECT_TRUE(Ctl(kProgressBar).IsVisible());
        EXPECT_TRUE(opened_.empty());
    }
}

// The extraction's dialog timer finds the archiver's dialog while it works,
// gives it its size and Chinese title, and stops.
TEST_F(Installation, TheArchiverDialogIsFoundResizedAndRetitled) {
    AddBulk();
    Make7zPackage("client.7z", "-m0=lzma2 -md=256k -mmt=4");
    struct {
        bool seen = false;
        QString title;
        QSize size;
    } dialog;
    // Runs after the table's handler of each tick.
    Window().Bind(kExtractDialogTimer, platform::FormEvent::PeriodElapsed, [&] {
        if (dialog.seen || Window().TimerPeriod(kExtractDialogTimer) != 0) return;
        dialog.seen = true;
        if (QWidget* window = ArchiverDialog()) {
            dialog.title = window->windowTitle();
            dialog.size = window->size();
        }
    });
    InstallPackage();
    ASSERT_TRUE(dialog.seen) << "the timer found the dialog and stopped";
    EXPECT_EQ(dialog.title, QString::fromUtf8("正在安装请勿关闭！"));
    EXPECT_EQ(dialog.size, QSize(320, 150));
    EXPECT_EQ(Ctl(kPages).CurrentPage(), kFinishedPage);
}

TEST_F(Installation, FinishAsksToDeleteThePackageOnlyWhenConfigured) {
    const struct {
        const char* setting;
        int answer;
        bool asked, deleted;
    } cases[] = {
        {"是", platform::kMessageBoxAnswerYes, true, true},     {"是", platform::kMessageBoxAnswerNo, true, false},
        {"", platform::kMessageBoxAnswerYes, false, false},     {"否", platform::kMessageBoxAnswerYes, false, false},
        {"是的", platform::kMessageBoxAnswerYes, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        boxes_.clear();
        CloudConfig.AskDeletePackage = Gbk(c.setting);
        answer_ = c.answer;
        const fs::path package = Make7zPackage("client.7z");
        InstallPackage();
        EXPECT_EQ(Ctl(kPages).CurrentPage(), kFinishedPage);
        ASSERT_EQ(boxes_.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes_[0].text, Gbk("安装已完成是否删除安装包？"));
            EXPECT_EQ(boxes_[0].title, Gbk("提示"));
            EXPECT_EQ(boxes_[0].type, platform::kMessageBoxYesNo);
        }
        EXPECT_EQ(fs::exists(package), !c.deleted);
        fs::remove(package);
    }
}

// Hostile entries count as damage: the failure panel shows, and nothing is
// written outside the install folder, while what stays inside is extracted.
TEST_F(Installation, HostilePackagesWriteNothingOutsideTheInstallFolder) {
    const fs::path outside = temp_.Path() / "outside";
    fs::create_directories(outside);
    for (const char* kind : {"hostile-tar", "hostile-zip"}) {
        SCOPED_TRACE(kind);
        opened_.clear();
        fs::remove_all(installFolder_);
        const fs::path package = UsePackage(std::string(kind) + ".archive");
        RunTool("python3 " + Quoted(kMakeTestArchives) + " " + kind + " " + Quoted(package) + " " + Quoted(outside));
        FolderTree before = Tree(temp_.Path());
        InstallPackage();
        ExpectFailurePanel(package);
        FolderTree after = Tree(temp_.Path());
        std::erase_if(after, [](const auto& entry) { return entry.first.starts_with("游戏"); });
        std::erase_if(before, [](const auto& entry) { return entry.first.starts_with("游戏"); });
        EXPECT_EQ(after, before) << "written outside:\n" << Describe(after);
        EXPECT_TRUE(Tree(outside).empty());
        EXPECT_FALSE(Tree(installFolder_).empty()) << "the harmless entries are extracted";
        // A failed installation leaves the library mapped, and the next one
        // would map it anew beside it; the test lets go of it in between.
        UnloadArchiverDll();
        ArchiverLibrary = nullptr;
    }
}

// An end of the program asked for while the archiver lets events run cancels
// the extraction and waits for it: the end comes once the extraction's threads
// are done, and nothing of the installation follows it.
TEST_F(Installation, AnEndDuringTheExtractionWaitsForIt) {
    AddBulk();
    Make7zPackage("client.7z", "-m0=lzma2 -md=256k -mmt=4");
    bool dialogAtTheEnd = true;
    platform::TestHooks().endProgram = [&](int code) {
        ends_.push_back(code);
        dialogAtTheEnd = ArchiverDialog() != nullptr;
    };
    CloudConfig.AskDeletePackage = Gbk("是");  // a success would ask
    Window().Bind(kExtractDialogTimer, platform::FormEvent::PeriodElapsed, [&] {
        platform::EndProgram(0);
        EXPECT_TRUE(ends_.empty()) << "held back while the extraction runs";
    });
    InstallPackage();
    EXPECT_EQ(ends_, std::vector<int>{0});
    EXPECT_FALSE(dialogAtTheEnd) << "the extraction was over when the program ended";
    EXPECT_FALSE(Ctl(kInfoPanel).IsVisible()) << "no failure panel";
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(boxes_.empty());
    EXPECT_NE(Ctl(kPages).CurrentPage(), kFinishedPage);
}

TEST_F(Installation, ClosingTheMainWindowDuringTheExtractionCancelsIt) {
    AddBulk();
    Make7zPackage("client.7z", "-m0=lzma2 -md=256k -mmt=4");
    // Both ways on would show something: the delete question after a success,
    // the shell opening the package after a cancel.
    CloudConfig.AskDeletePackage = Gbk("是");
    // The close button's way of ending: the window goes, which ends the program
    // once the message loop is back. The handler lets it go at once.
    Window().Bind(kExtractDialogTimer, platform::FormEvent::PeriodElapsed, [&] {
        Window().Destroy();
        while (Window().Exists()) QCoreApplication::processEvents();
    });
    InstallPackage();
    EXPECT_FALSE(Window().Exists());
    EXPECT_TRUE(opened_.empty()) << "nothing of the installation follows";
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(ArchiverDialog(), nullptr);
}

// Events handled during the extraction do not start a second installation.
TEST_F(Installation, AnInstallationDoesNotStartAgainDuringItsExtraction) {
    Make7zPackage("client.7z");
    int nested = 0;
    Window().Bind(kExtractDialogTimer, platform::FormEvent::PeriodElapsed, [&] {
        ++nested;
        InstallPackage();
    });
    InstallPackage();
    EXPECT_GT(nested, 0);
    ExpectInstalled(Tree(source_));
}

}  // namespace
}  // namespace qinglan
