// TCP ports on the loopback address: which are free, and which process
// listens on one. The download engine's control port is chosen and checked
// with these, so the program never talks to a listener that is not its own.
#pragma once

#include <sys/types.h>

#include <string>

namespace qinglan::platform {

// True when a listening socket could be bound to 127.0.0.1:port right now (as
// the engine binds it: connections still waiting out their time do not count).
// False for a port outside 1 to 65535.
bool LoopbackPortFree(int port);

// A port that the system hands out as free on 127.0.0.1; 0 when it cannot.
int FreeLoopbackPort();

// Who listens for TCP connections to 127.0.0.1:port.
enum class PortListener {
    None,     // nobody: a connection would be refused
    Process,  // only sockets of the given process
    Other,    // a socket of any other process (alone or beside the process's);
              // also when the system cannot be asked
};

// Asks the kernel's socket diagnostics for the port's listeners and looks for
// them among the process's open sockets (/proc/PID/fd), so it needs the right
// to read the latter: the process must be ours.
PortListener LoopbackPortListener(int port, pid_t process);

// A TCP connection of this program to a loopback port, as libcurl names its
// ends: numeric addresses ("127.0.0.1", "::1", "::ffff:127.0.0.1") and ports.
struct LoopbackConnection {
    std::string serverAddress;
    int serverPort = 0;
    std::string clientAddress;
    int clientPort = 0;
};

// Who holds the far end of that very connection (the socket whose own end is
// the server's and whose peer is the client's, both on the loopback network):
// Process when the given process has accepted it, or when it still waits to
// be accepted by a listener that is the process's alone; Other when any other
// process holds it, or the system cannot be asked; None when there is no such
// connection. One question to the kernel and a look at the process's own open
// files, whatever else the machine holds. Needs the same rights as
// LoopbackPortListener.
PortListener LoopbackConnectionPeer(const LoopbackConnection& connection, pid_t process);

}  // namespace qinglan::platform
