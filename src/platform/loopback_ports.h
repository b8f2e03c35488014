// TCP ports on the loopback address: which are free, and which process
// listens on one. The download engine's control port is chosen and checked
// with these, so the program never talks to a listener that is not its own.
#pragma once

#include <sys/types.h>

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
    Other,    // a socket of any other process (alone or beside the process's)
};

// Looks at the system's table of listening sockets (/proc/net/tcp) and the
// process's open sockets (/proc/PID/fd), so it needs the right to read the
// latter: the process must be ours.
PortListener LoopbackPortListener(int port, pid_t process);

// Who holds the far end of this program's TCP connection from the loopback
// port `clientPort` to the loopback port `serverPort`: Process when the given
// process has accepted it, or when it still waits to be accepted by a
// listener that is the process's alone; Other when any other process holds
// it; None when there is no such connection. Needs the same rights as
// LoopbackPortListener.
PortListener LoopbackConnectionPeer(int serverPort, int clientPort, pid_t process);

}  // namespace qinglan::platform
