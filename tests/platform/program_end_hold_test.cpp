// The end of the program held back while work that must not be cut off runs.
#include <gtest/gtest.h>

#include <vector>

#include "platform/runtime/program.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan::platform {
namespace {

TEST(ProgramEndHold, AnEndAskedForMeanwhileCancelsAndComesWithTheLastRelease) {
    std::vector<int> ends;
    TestHooks().endProgram = [&](int code) { ends.push_back(code); };
    int outerCancels = 0, innerCancels = 0;
    {
        ProgramEndHold outer([&] { ++outerCancels; });
        ProgramEndHold inner([&] { ++innerCancels; });
        EndProgram(3);
        EndProgram(4);  // the first code asked for stands
        EXPECT_TRUE(ends.empty());
        EXPECT_TRUE(IsProgramEnding());
        EXPECT_EQ(outerCancels, 2);
        EXPECT_EQ(innerCancels, 2);
        EXPECT_TRUE(inner.Release()) << "asked for: the caller returns at once";
        EXPECT_TRUE(ends.empty()) << "the outer hold still keeps it back";
        EXPECT_FALSE(inner.Release()) << "released once only";
        EXPECT_TRUE(outer.Release());
        EXPECT_EQ(ends, std::vector<int>{3});
    }
    EXPECT_EQ(ends, std::vector<int>{3}) << "the destructors release nothing more";

    // Without an end asked for, a hold's release ends nothing; without a hold,
    // the end comes at once.
    {
        ProgramEndHold hold([] {});
        EXPECT_FALSE(hold.Release());
    }
    EXPECT_EQ(ends, std::vector<int>{3});
    EndProgram(5);
    EXPECT_EQ(ends, (std::vector<int>{3, 5}));
    TestHooks() = {};
}

}  // namespace
}  // namespace qinglan::platform
