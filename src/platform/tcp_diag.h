// TCP sockets as the kernel's socket diagnostics (NETLINK_SOCK_DIAG) show
// them: one connection by its exact ends, or the listeners of one port. Each
// question is one netlink exchange whose cost does not grow with the number
// of sockets the machine holds, unlike a read of /proc/net/tcp. Only the
// sockets of the program's own network namespace are seen.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

namespace qinglan::platform {

// One end of a TCP connection. An IPv4 address is kept in its IPv6-mapped form
// (::ffff:a.b.c.d), so a connection reads alike whether an IPv4 socket or a
// dual-stack IPv6 socket holds it.
struct TcpEnd {
    in6_addr address{};
    int port = 0;
};

// The end written as "127.0.0.1", "::1" or "::ffff:127.0.0.1" (as libcurl
// names a connection's ends); false when the text is no numeric address or
// the port is outside 0 to 65535.
bool ParseTcpEnd(const std::string& address, int port, TcpEnd& end);

bool SameTcpEnd(const TcpEnd& a, const TcpEnd& b);

struct TcpSocket {
    TcpEnd local;
    TcpEnd remote;
    int state = 0;            // TCP_ESTABLISHED, TCP_LISTEN, ... of <netinet/tcp.h>
    unsigned long inode = 0;  // the socket's inode; zero while no process holds it (not yet accepted, or closed)
};

enum class TcpLookup {
    Found,
    // No socket has exactly these ends. A kernel without TCP socket
    // diagnostics answers the same.
    NoSuchSocket,
    // The kernel could not be asked.
    Unavailable,
};

// The socket whose own end is `local` and whose peer is `remote`, exactly.
TcpLookup FindTcpConnection(const TcpEnd& local, const TcpEnd& remote, TcpSocket& found);

// Every listening TCP socket of the port, of both families, whatever its
// address; false (and none) when the kernel could not be asked.
bool FindTcpListeners(int port, std::vector<TcpSocket>& listeners);

}  // namespace qinglan::platform
