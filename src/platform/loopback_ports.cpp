#include "platform/loopback_ports.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/tcp_diag.h"

namespace qinglan::platform {
namespace {

// Binds a listening-capable socket to 127.0.0.1:port; the port it got, or 0.
int BindLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    int bound = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        bound = ntohs(address.sin_port);
    ::close(fd);
    return bound;
}

bool IsIpv4(const in6_addr& address) { return IN6_IS_ADDR_V4MAPPED(&address); }

// 127.0.0.0/8 or ::1.
bool IsLoopback(const in6_addr& address) {
    return IsIpv4(address) ? address.s6_addr[12] == 127 : IN6_IS_ADDR_LOOPBACK(&address);
}

// Whether a listener bound to `bound` receives connections to `target`: the
// same address, the wildcard of the target's family, or the IPv6 wildcard,
// which receives IPv4 connections too unless the socket is IPv6-only (counted
// as receiving them, so a doubt counts against the port).
bool Receives(const in6_addr& bound, const in6_addr& target) {
    if (std::memcmp(&bound, &target, sizeof bound) == 0 || IN6_IS_ADDR_UNSPECIFIED(&bound)) return true;
    return IsIpv4(bound) && IsIpv4(target) && bound.s6_addr32[3] == 0;
}

// Calls `visit` with the inode of every socket the process holds open (its
// /proc/PID/fd, so its own descriptors alone), until `visit` returns false.
template <class Visit>
void VisitSocketsOf(pid_t process, Visit visit) {
    if (process <= 0) return;
    const std::string folder = "/proc/" + std::to_string(process) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (!fds) return;
    while (const dirent* entry = ::readdir(fds)) {
        char target[64];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1 && !visit(inode)) break;
    }
    ::closedir(fds);
}

bool HoldsSocket(pid_t process, unsigned long inode) {
    bool held = false;
    VisitSocketsOf(process, [&](unsigned long open) {
        held = open == inode;
        return !held;  // found: no need to read further
    });
    return held;
}

// Who listens for connections to `server`: None, the process alone, or others.
PortListener ListenerOf(const TcpEnd& server, pid_t process) {
    std::vector<TcpSocket> listeners;
    if (!FindTcpListeners(server.port, listeners)) return PortListener::Other;
    std::vector<unsigned long> receiving;
    for (const TcpSocket& listener : listeners)
        if (Receives(listener.local.address, server.address)) receiving.push_back(listener.inode);
    if (receiving.empty()) return PortListener::None;
    std::set<unsigned long> own;
    VisitSocketsOf(process, [&](unsigned long inode) {
        own.insert(inode);
        return true;
    });
    for (unsigned long inode : receiving)
        if (!own.count(inode)) return PortListener::Other;
    return PortListener::Process;
}

}  // namespace

bool LoopbackPortFree(int port) { return port >= 1 && port <= 65535 && BindLoopback(port) == port; }

int FreeLoopbackPort() { return BindLoopback(0); }

PortListener LoopbackPortListener(int port, pid_t process) {
    TcpEnd server;
    if (!ParseTcpEnd("127.0.0.1", port, server)) return PortListener::None;
    return ListenerOf(server, process);
}

PortListener LoopbackConnectionPeer(const LoopbackConnection& connection, pid_t process) {
    TcpEnd server, client;
    if (!ParseTcpEnd(connection.serverAddress, connection.serverPort, server) ||
        !ParseTcpEnd(connection.clientAddress, connection.clientPort, client) || !IsLoopback(server.address) ||
        !IsLoopback(client.address))
        return PortListener::None;
    TcpSocket peer;
    switch (FindTcpConnection(server, client, peer)) {
        case TcpLookup::Found:
            break;
        case TcpLookup::NoSuchSocket:
            return PortListener::None;
        case TcpLookup::Unavailable:
            return PortListener::Other;
    }
    if (peer.inode == 0) {
        // Open but not accepted yet, it has no socket of its own: it waits in
        // the backlog of the port's listener (a listener that closes resets
        // its backlog). Closed by its holder, it is nobody's to ask.
        if (peer.state != TCP_ESTABLISHED) return PortListener::Other;
        return ListenerOf(server, process);
    }
    return HoldsSocket(process, peer.inode) ? PortListener::Process : PortListener::Other;
}

}  // namespace qinglan::platform
