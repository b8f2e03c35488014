/*
 * Spreads idle loopback TCP connections over forked children so that the descriptors count against
 * each child's open-file limit and not this process's. The constructor forks each child with its
 * own 127.0.2.x address and two close-on-exec pipes, then keeps the parent's ends in holders_.
 * Open writes one byte down every command pipe, then reads one count back from each ready pipe and
 * sums them. Each child writes its count once, so only the first Open gets answers. The destructor
 * closes both ends of every pipe, which ends each child's wait, and then reaps the children.
 */
#include "helpers/idle_loopback_connections.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace qinglan::bench {
namespace {

// Caps how many connections one child holds, whatever its hard open-file limit allows.
constexpr int kMostPerChild = 5000;
constexpr int kFirstClientPort = 12000;  // below the ephemeral range (32768 on)

sockaddr_in Address(std::uint32_t ip, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(ip);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Opens up to `count` connections from and to `ip`; how many it opened.
int OpenConnections(std::uint32_t ip, int count) {
    int opened = 0;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in server = Address(ip, 0);
    socklen_t length = sizeof server;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&server), &length) != 0 || ::listen(listener, 64) != 0)
        return 0;
    const int reuse = 1;
    const linger reset{1, 0};
    // Ports 12000 to 32767 give each child 20768 tries; a port whose bind or connect fails is
    // skipped.
    for (int port = kFirstClientPort; opened < count && port < 32768; ++port) {
        const int client = ::socket(AF_INET, SOCK_STREAM, 0);
        if (client < 0) break;
        ::setsockopt(client, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        const sockaddr_in from = Address(ip, port);
        if (::bind(client, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
            ::connect(client, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0) {
            ::close(client);
            continue;
        }
        // Accepting right after each connect keeps the listener's backlog of 64 from filling.
        if (::accept(listener, nullptr, nullptr) < 0) break;
        ++opened;
    }
    return opened;
}

// A child's life: waits for the word, opens its connections, says how many,
// and holds them until the command pipe ends.
[[noreturn]] void HoldConnections(std::uint32_t ip, int count, int command, int ready) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
    char byte;
    int opened = 0;
    // If the command pipe closes before the byte arrives, no connections are opened and 0 is
    // reported.
    if (::read(command, &byte, 1) == 1) opened = OpenConnections(ip, count);
    (void)!::write(ready, &opened, sizeof opened);
    // The connections stay open until the parent closes its end of the command pipe; _exit then
    // closes every descriptor at once.
    while (::read(command, &byte, 1) > 0) {}
    ::_exit(0);
}

}  // namespace

IdleLoopbackConnections::IdleLoopbackConnections(int count) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Each connection takes two descriptors, a client and an accepted end, and 64 are kept for the
    // listener and pipes. A hard limit of 4096 gives 2016 per child, and a hard limit of 1048576
    // gives 5000.
    const int perChild = static_cast<int>(std::clamp<rlim_t>((limit.rlim_max - 64) / 2, 1, kMostPerChild));
    for (int child = 0, planned = 0; planned < count; ++child, planned += perChild) {
        int command[2], ready[2];
        if (::pipe2(command, O_CLOEXEC) != 0) break;
        if (::pipe2(ready, O_CLOEXEC) != 0) {
            ::close(command[0]);
            ::close(command[1]);
            break;
        }
        const std::uint32_t ip = (127u << 24) | (2u << 8) | static_cast<std::uint32_t>(child + 1);
        const pid_t pid = ::fork();
        // Close-on-exec does not act on fork, so without these closes a later child would hold an
        // earlier child's command pipe open and that child would never end.
        if (pid == 0) {
            // The earlier children's pipes stay theirs.
            for (const Holder& holder : holders_) {
                ::close(holder.command);
                ::close(holder.ready);
            }
            ::close(command[1]);
            ::close(ready[0]);
            HoldConnections(ip, std::min(perChild, count - planned), command[0], ready[1]);
        }
        ::close(command[0]);
        ::close(ready[1]);
        // On a fork failure fewer children run than planned, so Open reports fewer connections.
        if (pid < 0) {
            ::close(command[1]);
            ::close(ready[0]);
            break;
        }
        holders_.push_back({pid, command[1], ready[0]});
    }
}

int IdleLoopbackConnections::Open() {
    // Every byte goes out before any count is read, so the children open their connections in
    // parallel.
    for (const Holder& holder : holders_) (void)!::write(holder.command, "o", 1);
    int total = 0;
    for (const Holder& holder : holders_) {
        int opened = 0;
        if (::read(holder.ready, &opened, sizeof opened) == sizeof opened) total += opened;
    }
    return total;
}

IdleLoopbackConnections::~IdleLoopbackConnections() {
    for (const Holder& holder : holders_) {
        ::close(holder.command);
        ::close(holder.ready);
    }
    // Reaping waits until all pipes are closed, so the children all end together.
    for (const Holder& holder : holders_) ::waitpid(holder.pid, nullptr, 0);
}

}  // namespace qinglan::bench
