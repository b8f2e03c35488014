// Who listens on a loopback port, as the engine's launch asks it: nobody, a
// given process alone, or some other process.
#include "platform/loopback_ports.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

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

TEST(LoopbackPorts, TheFarEndOfAConnectionBeforeAndAfterItIsAccepted) {
    const testing::PortHolder holder;  // listens, accepts nothing by itself
    const int port = holder.Port();
    ASSERT_GT(port, 0);
    const pid_t child = SpawnProcess({"/bin/sleep", "5"});  // holds none of it
    ASSERT_GT(child, 0);

    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int clientPort = ntohs(address.sin_port);

    // Waiting in the listener's backlog: the listener's owner holds it.
    EXPECT_EQ(LoopbackConnectionPeer(port, clientPort, ::getpid()), PortListener::Process);
    EXPECT_EQ(LoopbackConnectionPeer(port, clientPort, child), PortListener::Other);
    // Accepted: the socket's owner holds it.
    const int accepted = ::accept4(holder.Fd(), nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(LoopbackConnectionPeer(port, clientPort, ::getpid()), PortListener::Process);
    EXPECT_EQ(LoopbackConnectionPeer(port, clientPort, child), PortListener::Other);
    // No such connection.
    EXPECT_EQ(LoopbackConnectionPeer(port, clientPort == 65535 ? 1 : clientPort + 1, ::getpid()), PortListener::None);
    ::close(accepted);
    ::close(client);
    ::kill(child, SIGKILL);
    ReapInBackground(child);
}

}  // namespace
}  // namespace qinglan::platform
