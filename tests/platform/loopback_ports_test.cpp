// Who listens on a loopback port, as the engine's launch asks it: nobody, a
// given process alone, or some other process.
#include "platform/loopback_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "helpers/engine_test_support.h"
#include "platform/process_spawn.h"

namespace qinglan::platform {
namespace {

TEST(LoopbackPorts, FreeAndTakenPortsAndTheirListener) {
    const int port = FreeLoopbackPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(LoopbackPortFree(port));
    EXPECT_EQ(LoopbackPortListener(port, ::getpid()), PortListener::None);
    {
        const testing::PortHolder holder(port);
        ASSERT_EQ(holder.Port(), port);
        EXPECT_FALSE(LoopbackPortFree(port));
        EXPECT_EQ(LoopbackPortListener(port, ::getpid()), PortListener::Process);
        // The same socket seen for another process (a child of ours that holds
        // none of it) belongs to somebody else.
        const pid_t child = SpawnProcess({"/bin/sleep", "5"});
        ASSERT_GT(child, 0);
        EXPECT_EQ(LoopbackPortListener(port, child), PortListener::Other);
        EXPECT_EQ(LoopbackPortListener(port, 0), PortListener::Other);
        ::kill(child, SIGKILL);
        ReapInBackground(child);
    }
    EXPECT_TRUE(LoopbackPortFree(port));
    for (int invalid : {0, -1, 65536}) EXPECT_FALSE(LoopbackPortFree(invalid)) << invalid;
}

}  // namespace
}  // namespace qinglan::platform
