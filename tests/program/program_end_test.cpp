// The program's end as a process ends: its engine ends with it, and a program
// started right afterwards starts cleanly with an engine of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "helpers/engine_test_support.h"
#include "helpers/program_process.h"
#include "helpers/temp_folder.h"

namespace qinglan {
namespace {

using namespace std::chrono_literals;
using testing::ProgramOptions;
using testing::ProgramProcess;
using testing::WaitForProcessGone;

ProgramOptions Options(const std::string& home) {
    return {.home = home,
            .configuration = "下载器标题<结束测试>下载器标题\r\n网页地址<http://127.0.0.1:9/page>网页地址"};
}

TEST(ProgramEnd, TheEngineEndsWithTheProgramAndARestartStartsCleanly) {
    testing::HoldProgramPortsLock();  // its first choice of port is the program's fixed one
    testing::TempFolder home;
    ProgramProcess first(Options(home.Path().string()));
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(first.WaitForFirstPage());
    ASSERT_GT(first.Engine(), 0);
    EXPECT_TRUE(testing::ProcessExists(first.Engine()));

    EXPECT_EQ(first.End(), 0);
    // The engine was a child of the program: gone with it (the end state is
    // asked for, with a generous limit, not a time).
    EXPECT_TRUE(WaitForProcessGone(first.Engine(), 10s));

    // Right afterwards: a clean start, on the same port when that was the fixed one.
    ProgramProcess second(Options(home.Path().string()));
    ASSERT_TRUE(second.WaitForFirstPage());
    EXPECT_NE(second.Engine(), first.Engine());
    EXPECT_TRUE(testing::ProcessExists(second.Engine()));
    if (first.Port() == 7022) {
        EXPECT_EQ(second.Port(), 7022);
    }
    EXPECT_EQ(second.End(), 0);
}

}  // namespace
}  // namespace qinglan
