// Two copies of the program started together by one user share their data
// folder: the settings file and the unpacked engine. Each still runs an
// engine of its own, on a port of its own, and reaches its main window.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>

#include "helpers/engine_test_support.h"
#include "helpers/program_process.h"
#include "helpers/temp_folder.h"
#include "platform/loopback_ports.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using testing::ProcessExists;
using testing::ProgramOptions;
using testing::ProgramProcess;

ProgramOptions Options(const fs::path& home) {
    return {.home = home.string(),
            .configuration = "下载器标题<共用测试>下载器标题\r\n网页地址<http://127.0.0.1:9/page>网页地址"};
}

TEST(SharedDataFolder, TwoProgramsStartedTogetherEachRunTheirOwnEngine) {
    testing::HoldProgramPortsLock();  // both want the program's fixed port first
    for (int round = 1; round <= 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A first start for both: the engine archive is written and unpacked
        // by both at once.
        testing::TempFolder home;
        ProgramProcess first(Options(home.Path()));
        ProgramProcess second(Options(home.Path()));
        ASSERT_TRUE(first.WaitForFirstPage());
        ASSERT_TRUE(second.WaitForFirstPage());

        EXPECT_NE(first.Engine(), second.Engine());
        EXPECT_NE(first.Port(), second.Port());
        for (const ProgramProcess* program : {&first, &second}) {
            EXPECT_TRUE(ProcessExists(program->Engine()));
            EXPECT_EQ(platform::LoopbackPortListener(program->Port(), program->Engine()),
                      platform::PortListener::Process);
        }
        // Nothing of one start is left for the other to read: the engines'
        // run configurations (with their secrets) are gone.
        for (const auto& entry : fs::directory_iterator(home.WorkingFolder()))
            EXPECT_EQ(entry.path().filename().string().find(".run"), std::string::npos) << entry.path();

        // Both are asked to end at once, as at the end of the desktop session.
        ::kill(first.Pid(), SIGTERM);
        ::kill(second.Pid(), SIGTERM);
        EXPECT_EQ(first.End(), 0);
        EXPECT_EQ(second.End(), 0);
    }
}

}  // namespace
}  // namespace qinglan
