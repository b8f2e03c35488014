#include "platform/loopback_ports.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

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

constexpr const char* kListenState = "0A";
constexpr const char* kEstablishedState = "01";

// Whether a local address of /proc/net/tcp or tcp6 receives connections to
// 127.0.0.1: the IPv4 loopback or any address, in IPv4 or the IPv6 forms a
// dual-stack socket shows.
bool ReachedFromLoopback(const std::string& address) {
    // The kernel prints the address's bytes as 32-bit words in host order.
    char loopback[9];
    std::snprintf(loopback, sizeof loopback, "%08X", static_cast<unsigned>(htonl(INADDR_LOOPBACK)));
    if (address.size() == 8) return address == loopback || address == "00000000";
    char mapped[9];
    std::snprintf(mapped, sizeof mapped, "%08X", static_cast<unsigned>(htonl(0xFFFF)));
    return address == std::string(32, '0') || address == std::string(16, '0') + mapped + loopback;
}

// One socket of the kernel's tables: its two ends as "ADDRESS:PORT" in hex.
struct TableEntry {
    std::string local;
    std::string remote;
    std::string state;
    unsigned long inode = 0;

    std::string Address(const std::string& end) const { return end.substr(0, end.find(':')); }
    unsigned long Port(const std::string& end) const {
        const size_t colon = end.find(':');
        return colon == std::string::npos ? 0 : std::strtoul(end.c_str() + colon + 1, nullptr, 16);
    }
};

// Calls `visit` with every socket of both of the kernel's TCP tables.
template <class Visit>
void ForEachTcpSocket(Visit visit) {
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream fields(line);
            std::string slot, queues, timer, retransmits, uid, timeout;
            TableEntry entry;
            if (fields >> slot >> entry.local >> entry.remote >> entry.state >> queues >> timer >> retransmits >> uid >>
                timeout >> entry.inode)
                visit(entry);
        }
    }
}

// The socket inodes listening on the port for connections to 127.0.0.1.
std::set<unsigned long> Listeners(int port) {
    std::set<unsigned long> inodes;
    ForEachTcpSocket([&](const TableEntry& entry) {
        if (entry.state == kListenState && entry.Port(entry.local) == static_cast<unsigned long>(port) &&
            ReachedFromLoopback(entry.Address(entry.local)))
            inodes.insert(entry.inode);
    });
    return inodes;
}

std::set<unsigned long> SocketsOfProcess(pid_t process) {
    std::set<unsigned long> inodes;
    const std::string folder = "/proc/" + std::to_string(process) + "/fd";
    DIR* fds = ::opendir(folder.c_str());
    if (!fds) return inodes;
    while (const dirent* entry = ::readdir(fds)) {
        char target[64];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        unsigned long inode = 0;
        if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
    }
    ::closedir(fds);
    return inodes;
}

}  // namespace

bool LoopbackPortFree(int port) { return port >= 1 && port <= 65535 && BindLoopback(port) == port; }

int FreeLoopbackPort() { return BindLoopback(0); }

PortListener LoopbackPortListener(int port, pid_t process) {
    const std::set<unsigned long> listeners = Listeners(port);
    if (listeners.empty()) return PortListener::None;
    const std::set<unsigned long> own = process > 0 ? SocketsOfProcess(process) : std::set<unsigned long>{};
    for (unsigned long inode : listeners)
        if (!own.count(inode)) return PortListener::Other;
    return PortListener::Process;
}

PortListener LoopbackConnectionPeer(int serverPort, int clientPort, pid_t process) {
    // The server's end of the connection: its local port is the server's and
    // its remote one the client's, both on the loopback address.
    bool found = false;
    unsigned long inode = 0;
    std::string state;
    ForEachTcpSocket([&](const TableEntry& entry) {
        if (found || entry.state == kListenState) return;
        if (entry.Port(entry.local) != static_cast<unsigned long>(serverPort) ||
            entry.Port(entry.remote) != static_cast<unsigned long>(clientPort))
            return;
        if (!ReachedFromLoopback(entry.Address(entry.local)) || !ReachedFromLoopback(entry.Address(entry.remote)))
            return;
        found = true;
        inode = entry.inode;
        state = entry.state;
    });
    if (!found) return PortListener::None;
    if (inode == 0) {
        // Open but not accepted yet, it has no socket of its own: it waits in
        // the backlog of the port's listener (a listener that closes resets
        // its backlog). Closed by its holder, it is nobody's to ask.
        if (state != kEstablishedState) return PortListener::Other;
        return LoopbackPortListener(serverPort, process);
    }
    return process > 0 && SocketsOfProcess(process).count(inode) ? PortListener::Process : PortListener::Other;
}

}  // namespace qinglan::platform
