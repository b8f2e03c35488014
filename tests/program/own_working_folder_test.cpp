// The program's working folder as a process sees it: it is the program's own,
// so another program's "datatemp" (the name earlier versions used) keeps its
// files through a start, an installation and the close that removes the
// working folder; and without a data folder the program makes nothing in the
// folder it was started in, whatever that holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "base/gbk.h"
#include "helpers/archive_files.h"
#include "helpers/engine_test_support.h"
#include "helpers/program_process.h"
#include "helpers/temp_folder.h"
#include "platform/ini_file.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::ProgramProcess;

// A folder's whole tree and its own mode.
std::pair<testing::FolderTree, fs::perms> Snapshot(const fs::path& folder) {
    return {testing::Tree(folder), fs::status(folder).permissions()};
}

void ExpectEndedWithZero(ProgramProcess& program) {
    const std::optional<int> status = program.WaitForExit(30s);
    ASSERT_TRUE(status) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

// An earlier version remembered the download folder in datatemp, a folder
// that another program uses as well. The program takes the setting, installs
// the package it finds there, and the close on the finished page removes its
// own working folder: datatemp stays as it was, its mode included.
TEST(OwnWorkingFolder, AnotherProgramsDatatempKeepsItsFilesThroughAnInstallationAndTheClose) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    const fs::path downloads = home.Path() / "下载";
    const fs::path source = home.Path() / "source";
    testing::WriteSampleTree(source);
    fs::create_directories(downloads);
    testing::RunTool("cd " + testing::Quoted(source) + " && 7z a -t7z " + testing::Quoted(downloads / "client.7z") +
                     " .");
    const fs::path datatemp = home.Path() / "datatemp";
    fs::create_directories(datatemp / "notes");
    std::ofstream(datatemp / "notes" / "other.db") << "another program's data";
    ASSERT_TRUE(platform::WriteIniText(Utf8ToGbk((datatemp / "downloadconfig.ini").string()), Gbk("配置"),
                                       Gbk("下载目录"), Utf8ToGbk(downloads.string() + "/")));
    fs::permissions(datatemp, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const auto before = Snapshot(datatemp);

    ProgramProcess program(
        {.home = home.Path().string(),
         .configuration = "下载器标题<自己的文件夹>下载器标题\r\n下载器文件名<client.7z>下载器文件名"});
    ASSERT_TRUE(program.WaitForFirstPage());
    EXPECT_EQ(Snapshot(datatemp), before) << "the start changed another program's folder";
    EXPECT_TRUE(fs::exists(home.WorkingFolder() / "aria2c"));
    program.Send("click 按钮EX10");  // 开始安装: the folder page, with the remembered folder
    program.Send("click 按钮EX2");   // 开始下载: the package is complete, so it is installed
    ASSERT_TRUE(program.WaitForLineSaying("caption", "安装完成"));
    program.Send("click 按钮_关闭");  // on the finished page: the working folder goes
    ExpectEndedWithZero(program);

    EXPECT_TRUE(fs::exists(downloads / "readme.txt"));
    EXPECT_FALSE(fs::exists(home.WorkingFolder()));
    EXPECT_EQ(Snapshot(datatemp), before);
}

// Started by a service, cron or a bare shell, with neither HOME nor
// XDG_DATA_HOME: no working folder relative to the current folder, whose
// "datatemp" and engine are the user's own. The program says the engine
// cannot start, and ends; nothing there changes, nothing there runs.
TEST(OwnWorkingFolder, AStartWithoutADataFolderTouchesNothingOfTheCurrentFolder) {
    testing::HoldProgramPortsLock();
    testing::TempFolder current;
    fs::create_directories(current.Path() / "datatemp");
    std::ofstream(current.Path() / "datatemp" / "mine.txt") << "the user's";
    // Programs of the engine's name, which would leave a mark if started.
    for (const fs::path& engine : {current.Path() / "aria2c", current.Path() / "datatemp" / "aria2c",
                                   current.Path() / "qinglan-downloader" / "aria2c"}) {
        fs::create_directories(engine.parent_path());
        std::ofstream(engine) << "#!/bin/sh\ntouch \"$0.ran\"\nexec sleep 20\n";
        fs::permissions(engine, fs::perms::owner_all);
    }
    const auto before = Snapshot(current.Path());
    // The desktop's opener, which the program hands its web page to.
    testing::TempFolder tools;
    std::ofstream(tools.Path() / "xdg-open") << "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n";
    fs::permissions(tools.Path() / "xdg-open", fs::perms::owner_all);
    const char* path = std::getenv("PATH");

    ProgramProcess program(
        {.home = "",
         .configuration = "下载器标题<无数据文件夹>下载器标题\r\n网页地址<http://127.0.0.1:9/page>网页地址",
         // The message shows over the loading window, which stays.
         .environment = {"PATH=" + tools.Path().string() + ":" + (path ? path : "/usr/bin:/bin"),
                         "QINGLAN_TEST_ANSWER=at-once"},
         .unset = {"HOME"},
         .folder = current.Path().string()});
    EXPECT_EQ(program.WaitForLine("message"), "提示|下载引擎加载失败请重试");
    ExpectEndedWithZero(program);
    EXPECT_EQ(Snapshot(current.Path()), before);
    const fs::path opened = tools.Path() / "xdg-open.opened";
    for (int i = 0; i < 500 && !(fs::exists(opened) && fs::file_size(opened) > 0); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(testing::ReadFile(opened), "http://127.0.0.1:9/page");
}

// A folder of the working folder's name that the program did not make (it
// holds what is not the program's) is not taken, and no engine found in it
// is started: the program says the engine cannot start, and ends.
TEST(OwnWorkingFolder, AFolderOfItsNameThatItDidNotMakeIsLeftAndStartsNothing) {
    testing::HoldProgramPortsLock();
    testing::TempFolder home;
    const fs::path folder = home.WorkingFolder();
    fs::create_directories(folder / "notes");
    std::ofstream(folder / "notes" / "other.db") << "another program's data";
    std::ofstream(folder / "aria2c") << "#!/bin/sh\ntouch \"$0.ran\"\nexec sleep 20\n";
    fs::permissions(folder / "aria2c", fs::perms::owner_all);
    std::ofstream(folder / "aria2.conf") << "enable-rpc=true\n";
    fs::permissions(folder, fs::perms::all);
    const auto before = Snapshot(home.Path());

    ProgramProcess program({.home = home.Path().string(),
                            .configuration = "下载器标题<别人的文件夹>下载器标题",
                            .environment = {"QINGLAN_TEST_ANSWER=at-once"}});
    EXPECT_EQ(program.WaitForLine("message"), "提示|下载引擎加载失败请重试");
    ExpectEndedWithZero(program);
    EXPECT_EQ(Snapshot(home.Path()), before);
}

}  // namespace
}  // namespace qinglan
