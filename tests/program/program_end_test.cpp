// The program's end as a process ends: its engine ends with it, and a program
// started right afterwards starts cleanly with an engine of its own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "helpers/engine_test_support.h"
#include "helpers/program_process.h"
#include "helpers/temp_folder.h"

namespace qinglan {
namespace {

using namespace std::chrono_literals;
using testing::ProcessExists;
using testing::ProgramProcess;

TEST(ProgramEnd, TheEngineEndsWithTheProgramAndARestartStartsCleanly) {
    testing::HoldProgramPortsLock();  // its first choice of port is the program's fixed one
    testing::TempFolder home;
    ProgramProcess first(home.Path().string());
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(first.WaitForFirstPage());
    ASSERT_GT(first.Engine(), 0);
    EXPECT_TRUE(ProcessExists(first.Engine()));

    EXPECT_EQ(first.End(), 0);
    // The engine was a child of the program: gone with it (the end state is
    // asked for, with a generous limit, not a time).
    for (int i = 0; i < 100 && ProcessExists(first.Engine()); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ProcessExists(first.Engine()));

    // Right afterwards: a clean start, on the same port when that was the fixed one.
    ProgramProcess second(home.Path().string());
    ASSERT_TRUE(second.WaitForFirstPage());
    EXPECT_NE(second.Engine(), first.Engine());
    EXPECT_TRUE(ProcessExists(second.Engine()));
    if (first.Port() == 7022) {
        EXPECT_EQ(second.Port(), 7022);
    }
    EXPECT_EQ(second.End(), 0);
}

}  // namespace
}  // namespace qinglan
