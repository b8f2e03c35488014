// Who listens on a loopback port, as the engine's launch asks it, and who
// holds the far end of one connection, as every request to the engine asks
// it: nobody, a given process alone, or some other process.
#include "platform/loopback_ports.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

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

// A socket address of either family from its text and port.
struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    SocketAddress(const std::string& ip, int port) {
        if (ip.find(':') == std::string::npos) {
            auto& v4 = reinterpret_cast<sockaddr_in&>(storage);
            v4.sin_family = AF_INET;
            ::inet_pton(AF_INET, ip.c_str(), &v4.sin_addr);
            v4.sin_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof v4;
        } else {
            auto& v6 = reinterpret_cast<sockaddr_in6&>(storage);
            v6.sin6_family = AF_INET6;
            ::inet_pton(AF_INET6, ip.c_str(), &v6.sin6_addr);
            v6.sin6_port = htons(static_cast<std::uint16_t>(port));
            length = sizeof v6;
        }
    }
    int Family() const { return storage.ss_family; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// The address and port of one end of a socket, as libcurl writes them.
void EndOf(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if ((peer ? ::getpeername : ::getsockname)(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        ::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

// A listening socket on `ip`:`port` (0: any free port); -1 when it cannot be
// had (no IPv6 on this machine, say). An IPv6 one receives IPv6 alone unless
// `dualStack`; a `shared` one lets other sockets of the same user listen on
// the same address and port (SO_REUSEPORT).
int Listen(const std::string& ip, int port = 0, bool dualStack = false, bool shared = false) {
    const SocketAddress address(ip, port);
    const int fd = ::socket(address.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int v6Only = dualStack ? 0 : 1;
    const int reusePort = 1;
    if (address.Family() == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only);
    if (shared) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &reusePort, sizeof reusePort);
    if (fd < 0 || ::bind(fd, address.Get(), address.length) != 0 || ::listen(fd, 512) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

int PortOf(int fd) {
    std::string ip;
    int port = 0;
    EndOf(fd, false, ip, port);
    return port;
}

// A stranger's listener and ours on one port number; -1 for either that could
// not be had (others may hold the port on one address: a few tries).
struct TwoListeners {
    int theirs = -1;
    int ours = -1;
    int port = 0;
};
TwoListeners ListenersOnOnePort(const std::string& theirs, const std::string& ours, bool shared = false) {
    TwoListeners listeners;
    for (int attempt = 0; attempt < 20 && listeners.ours < 0; ++attempt) {
        if (listeners.theirs >= 0) ::close(listeners.theirs);
        listeners.theirs = Listen(theirs, 0, false, shared);
        if (listeners.theirs < 0) break;
        listeners.port = PortOf(listeners.theirs);
        listeners.ours = Listen(ours, listeners.port, false, shared);
    }
    return listeners;
}

// One client connection of the test: its socket and its two ends.
struct Client {
    int fd = -1;
    LoopbackConnection connection;
};

// Connects from `fromIp`:`fromPort` (0: any port) to `toIp`:`toPort`.
Client Connect(const std::string& toIp, int toPort, const std::string& fromIp, int fromPort = 0) {
    const SocketAddress to(toIp, toPort), from(fromIp, fromPort);
    Client client;
    client.fd = ::socket(to.Family(), SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;  // the same client port towards another server
    ::setsockopt(client.fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(client.fd, from.Get(), from.length) != 0 || ::connect(client.fd, to.Get(), to.length) != 0) {
        ADD_FAILURE() << "no connection to " << toIp << ":" << toPort << " from " << fromIp << ":" << fromPort;
        return client;
    }
    // As libcurl names them: the server is the peer, the client this side.
    EndOf(client.fd, true, client.connection.serverAddress, client.connection.serverPort);
    EndOf(client.fd, false, client.connection.clientAddress, client.connection.clientPort);
    return client;
}

// A child process that holds copies of every descriptor the test had open
// when it was made but `dropped`, and accepts whatever comes to `listener`
// (if any), until the test ends. It is ready when made.
class ForkedHolder {
public:
    explicit ForkedHolder(int listener = -1, int dropped = -1) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            if (dropped >= 0) ::close(dropped);
            ::close(ready[0]);
            ::close(ready[1]);  // the word: the dropped one is gone
            for (;;)
                if (listener < 0 || ::accept(listener, nullptr, nullptr) < 0) ::pause();
        }
        ::close(ready[1]);
        char byte;
        while (pid_ > 0 && ::read(ready[0], &byte, 1) < 0 && errno == EINTR) {}
        ::close(ready[0]);
    }
    ~ForkedHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ForkedHolder(const ForkedHolder&) = delete;
    ForkedHolder& operator=(const ForkedHolder&) = delete;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

struct Road {
    const char* name;
    const char* listenIp;
    bool dualStack;
    const char* connectIp;  // the server's address the client connects to, and its own
};

// The program's own road (IPv4), IPv6, and an IPv4 connection that a
// dual-stack IPv6 socket holds (its ends then read ::ffff:127.0.0.1 there).
constexpr Road kRoads[] = {
    {"IPv4", "127.0.0.1", false, "127.0.0.1"},
    {"IPv6", "::1", false, "::1"},
    {"IPv4 to a dual-stack listener", "::", true, "127.0.0.1"},
};

// The road's listener on a free port; -1 on a machine without IPv6 (and a
// failure when IPv4 cannot listen).
int RoadListener(const Road& road) {
    const int listener = Listen(road.listenIp, 0, road.dualStack);
    if (listener < 0 && std::string(road.listenIp) == "127.0.0.1") ADD_FAILURE() << "no listener on 127.0.0.1";
    return listener;
}

TEST(LoopbackPorts, TheFarEndOfAConnectionBeforeAndAfterItIsAccepted) {
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        const int listener = RoadListener(road);
        if (listener < 0) continue;
        const int port = PortOf(listener);
        const pid_t child = SpawnProcess({"/bin/sleep", "5"});  // holds none of it
        ASSERT_GT(child, 0);

        const Client client = Connect(road.connectIp, port, road.connectIp);
        ASSERT_GE(client.fd, 0);
        // Waiting in the listener's backlog: the listener's owner holds it.
        EXPECT_EQ(LoopbackConnectionPeer(client.connection, ::getpid()), PortListener::Process);
        EXPECT_EQ(LoopbackConnectionPeer(client.connection, child), PortListener::Other);
        // Accepted: the socket's owner holds it.
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        EXPECT_EQ(LoopbackConnectionPeer(client.connection, ::getpid()), PortListener::Process);
        EXPECT_EQ(LoopbackConnectionPeer(client.connection, child), PortListener::Other);
        // No such connection: another client port, or the other family's
        // loopback address.
        LoopbackConnection other = client.connection;
        other.clientPort = client.connection.clientPort == 65535 ? 1 : client.connection.clientPort + 1;
        EXPECT_EQ(LoopbackConnectionPeer(other, ::getpid()), PortListener::None);
        const std::string otherFamily = client.connection.serverAddress == "::1" ? "127.0.0.1" : "::1";
        other = {otherFamily, client.connection.serverPort, otherFamily, client.connection.clientPort};
        EXPECT_EQ(LoopbackConnectionPeer(other, ::getpid()), PortListener::None);
        ::close(accepted);
        ::close(client.fd);
        ::close(listener);
        ::kill(child, SIGKILL);
        ReapInBackground(child);
    }
}

TEST(LoopbackPorts, AmongManyConnectionsToTheSamePortEachFarEndIsItsOwnHolders) {
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        const int listener = RoadListener(road);
        if (listener < 0) continue;
        const int port = PortOf(listener);
        // Connections whose far ends pass to a child process, then as many
        // whose far ends stay ours, all to the one port.
        constexpr int kEach = 50;
        std::vector<Client> theirs, ours;
        std::vector<int> accepted;
        for (int i = 0; i < kEach; ++i) {
            theirs.push_back(Connect(road.connectIp, port, road.connectIp));
            accepted.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            ASSERT_GE(accepted.back(), 0);
        }
        const ForkedHolder child;
        ASSERT_GT(child.Pid(), 0);
        for (int fd : accepted) ::close(fd);
        accepted.clear();
        for (int i = 0; i < kEach; ++i) {
            ours.push_back(Connect(road.connectIp, port, road.connectIp));
            accepted.push_back(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
            ASSERT_GE(accepted.back(), 0);
        }
        for (size_t i = 0; i < kEach; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(LoopbackConnectionPeer(theirs[i].connection, ::getpid()), PortListener::Other);
            EXPECT_EQ(LoopbackConnectionPeer(theirs[i].connection, child.Pid()), PortListener::Process);
            EXPECT_EQ(LoopbackConnectionPeer(ours[i].connection, ::getpid()), PortListener::Process);
            EXPECT_EQ(LoopbackConnectionPeer(ours[i].connection, child.Pid()), PortListener::Other);
        }
        for (int fd : accepted) ::close(fd);
        for (const auto* clients : {&theirs, &ours})
            for (const Client& client : *clients) ::close(client.fd);
        ::close(listener);
    }
}

TEST(LoopbackPorts, TheSamePortsOnAnotherLoopbackAddressAreAnotherConnection) {
    // Our listener and a stranger's on one port number, each on its own
    // loopback address, and a connection to each from one client port: the
    // ports alone cannot tell the two apart.
    struct Case {
        const char* ours;
        const char* theirs;
    };
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.2"}, Case{"127.0.0.1", "::1"}}) {
        SCOPED_TRACE(c.theirs);
        const auto [strangerListener, listener, port] = ListenersOnOnePort(c.theirs, c.ours);
        if (strangerListener < 0 && std::string(c.theirs) == "::1") continue;  // no IPv6 here
        ASSERT_GE(strangerListener, 0);
        ASSERT_GE(listener, 0);
        const ForkedHolder stranger(strangerListener, listener);
        ASSERT_GT(stranger.Pid(), 0);
        ::close(strangerListener);

        const Client toUs = Connect(c.ours, port, "127.0.0.1");
        const Client toThem =
            Connect(c.theirs, port, std::string(c.theirs) == "::1" ? "::1" : "127.0.0.1", toUs.connection.clientPort);
        ASSERT_EQ(toThem.connection.clientPort, toUs.connection.clientPort);
        const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(accepted, 0);
        // Whether or not the stranger has accepted its connection yet, its far
        // end is the stranger's.
        EXPECT_EQ(LoopbackConnectionPeer(toUs.connection, ::getpid()), PortListener::Process);
        EXPECT_EQ(LoopbackConnectionPeer(toThem.connection, ::getpid()), PortListener::Other);
        EXPECT_EQ(LoopbackConnectionPeer(toThem.connection, stranger.Pid()), PortListener::Process);
        EXPECT_EQ(LoopbackConnectionPeer(toUs.connection, stranger.Pid()), PortListener::Other);
        ::close(accepted);
        ::close(toUs.fd);
        ::close(toThem.fd);
        ::close(listener);
    }
}

TEST(LoopbackPorts, APortThatAnotherProcessListensOnTooIsNotTheProcesss) {
    // The stranger's listener shares the port with ours (SO_REUSEPORT), or
    // sits on the IPv6 wildcard: IPv6 alone, yet counted as a doubt. A
    // connection waiting in either backlog is nobody's alone.
    struct Case {
        const char* name;
        const char* theirs;
        bool shared;
    };
    for (const Case& c : {Case{"the port shared", "127.0.0.1", true}, Case{"the IPv6 wildcard", "::", false}}) {
        SCOPED_TRACE(c.name);
        const auto [strangerListener, listener, port] = ListenersOnOnePort(c.theirs, "127.0.0.1", c.shared);
        if (strangerListener < 0 && std::string(c.theirs) == "::") continue;  // no IPv6 here
        ASSERT_GE(strangerListener, 0);
        ASSERT_GE(listener, 0);
        const ForkedHolder stranger(-1, listener);  // accepts nothing
        ASSERT_GT(stranger.Pid(), 0);
        ::close(strangerListener);
        EXPECT_EQ(LoopbackPortListener(port, ::getpid()), PortListener::Other);
        EXPECT_EQ(LoopbackPortListener(port, stranger.Pid()), PortListener::Other);
        const Client client = Connect("127.0.0.1", port, "127.0.0.1");
        EXPECT_EQ(LoopbackConnectionPeer(client.connection, ::getpid()), PortListener::Other);
        EXPECT_EQ(LoopbackConnectionPeer(client.connection, stranger.Pid()), PortListener::Other);
        ::close(client.fd);
        ::close(listener);
    }
}

TEST(LoopbackPorts, WhenTheSystemCannotBeAskedNothingIsTheProcesss) {
    const int listener = Listen("127.0.0.1");
    ASSERT_GE(listener, 0);
    const int port = PortOf(listener);
    const Client client = Connect("127.0.0.1", port, "127.0.0.1");
    const int accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(LoopbackConnectionPeer(client.connection, ::getpid()), PortListener::Process);
    ASSERT_EQ(LoopbackPortListener(port, ::getpid()), PortListener::Process);
    // Out of descriptors, the process can open no socket to ask the kernel.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit exhausted = limit;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    const PortListener peer = LoopbackConnectionPeer(client.connection, ::getpid());
    const PortListener listening = LoopbackPortListener(port, ::getpid());
    ::setrlimit(RLIMIT_NOFILE, &limit);
    EXPECT_EQ(peer, PortListener::Other);
    EXPECT_EQ(listening, PortListener::Other);
    ::close(accepted);
    ::close(client.fd);
    ::close(listener);
}

}  // namespace
}  // namespace qinglan::platform
