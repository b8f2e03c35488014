#include "platform/tcp_diag.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace qinglan::platform {
namespace {

in6_addr MappedIpv4(std::uint32_t networkOrder) {
    in6_addr mapped{};
    mapped.s6_addr[10] = 0xFF;
    mapped.s6_addr[11] = 0xFF;
    std::memcpy(&mapped.s6_addr[12], &networkOrder, 4);
    return mapped;
}

std::uint32_t Ipv4Of(const in6_addr& mapped) {
    std::uint32_t address = 0;
    std::memcpy(&address, &mapped.s6_addr[12], 4);
    return address;
}

// The kernel's address words of one end: the IPv4 address in the first word,
// or the 16 bytes of an IPv6 one.
void PutAddress(const in6_addr& address, bool ipv4, __be32 words[4]) {
    if (ipv4) {
        words[0] = Ipv4Of(address);
    } else {
        std::memcpy(words, address.s6_addr, sizeof address.s6_addr);
    }
}

TcpEnd EndOf(const __be32 words[4], __be16 port, int family) {
    TcpEnd end;
    if (family == AF_INET) {
        end.address = MappedIpv4(words[0]);
    } else {
        std::memcpy(end.address.s6_addr, words, sizeof end.address.s6_addr);
    }
    end.port = ntohs(port);
    return end;
}

TcpSocket SocketOf(const inet_diag_msg& message) {
    TcpSocket socket;
    socket.local = EndOf(message.id.idiag_src, message.id.idiag_sport, message.idiag_family);
    socket.remote = EndOf(message.id.idiag_dst, message.id.idiag_dport, message.idiag_family);
    socket.state = message.idiag_state;
    socket.inode = message.idiag_inode;
    return socket;
}

enum class Reply { Done, Failed };

// The socket of one question, closed with it.
struct DiagSocket {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    ~DiagSocket() {
        if (fd >= 0) ::close(fd);
    }
};

// One question to the kernel on a netlink socket of its own, and its answer:
// `visit` sees every socket the kernel names. `error` receives the kernel's
// error number when it answers with one.
Reply Ask(const inet_diag_req_v2& request, bool dump, const std::function<void(const inet_diag_msg&)>& visit,
          int& error) {
    error = 0;
    const DiagSocket diag;
    if (diag.fd < 0) return Reply::Failed;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    constexpr std::uint32_t kSequence = 1;
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = static_cast<std::uint16_t>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
    message.header.nlmsg_seq = kSequence;
    message.request = request;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(diag.fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof message))
        return Reply::Failed;
    // A dump comes in parts, each within this buffer; a part cut short leaves
    // the answer unknown.
    std::vector<char> buffer(64 * 1024);
    for (bool finished = false; !finished;) {
        sockaddr_nl from{};
        iovec part{buffer.data(), buffer.size()};
        msghdr received{};
        received.msg_name = &from;
        received.msg_namelen = sizeof from;
        received.msg_iov = &part;
        received.msg_iovlen = 1;
        const ssize_t length = ::recvmsg(diag.fd, &received, 0);
        if (length < 0 && errno == EINTR) continue;
        // Only the kernel speaks on this socket.
        if (length <= 0 || (received.msg_flags & MSG_TRUNC) || from.nl_pid != 0) return Reply::Failed;
        int left = static_cast<int>(length);
        for (auto* header = reinterpret_cast<const nlmsghdr*>(buffer.data()); !finished && NLMSG_OK(header, left);
             header = NLMSG_NEXT(header, left)) {
            if (header->nlmsg_seq != kSequence) continue;
            if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_type == NLMSG_DONE) {
                // An error's number (0: an acknowledgement), or a dump's end
                // (negative when the dump failed); either begins with an int.
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(int))) return Reply::Failed;
                const int status = *static_cast<const int*>(NLMSG_DATA(header));
                if (status < 0) {
                    error = -status;
                    return Reply::Failed;
                }
                finished = true;
            } else if (header->nlmsg_type == SOCK_DIAG_BY_FAMILY) {
                if (header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return Reply::Failed;
                visit(*static_cast<const inet_diag_msg*>(NLMSG_DATA(header)));
                finished = !dump;
            }
        }
    }
    return Reply::Done;
}

inet_diag_req_v2 TcpRequest(int family) {
    inet_diag_req_v2 request{};
    request.sdiag_family = static_cast<std::uint8_t>(family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return request;
}

}  // namespace

bool ParseTcpEnd(const std::string& address, int port, TcpEnd& end) {
    if (port < 0 || port > 65535) return false;
    in_addr ipv4{};
    if (::inet_pton(AF_INET, address.c_str(), &ipv4) == 1) {
        end.address = MappedIpv4(ipv4.s_addr);
    } else if (::inet_pton(AF_INET6, address.c_str(), &end.address) != 1) {
        return false;
    }
    end.port = port;
    return true;
}

bool SameTcpEnd(const TcpEnd& a, const TcpEnd& b) {
    return a.port == b.port && std::memcmp(&a.address, &b.address, sizeof a.address) == 0;
}

TcpLookup FindTcpConnection(const TcpEnd& local, const TcpEnd& remote, TcpSocket& found) {
    const bool ipv4 = IN6_IS_ADDR_V4MAPPED(&local.address) && IN6_IS_ADDR_V4MAPPED(&remote.address);
    inet_diag_req_v2 request = TcpRequest(ipv4 ? AF_INET : AF_INET6);
    request.idiag_states = ~0U;
    request.id.idiag_sport = htons(static_cast<std::uint16_t>(local.port));
    request.id.idiag_dport = htons(static_cast<std::uint16_t>(remote.port));
    PutAddress(local.address, ipv4, request.id.idiag_src);
    PutAddress(remote.address, ipv4, request.id.idiag_dst);
    bool named = false;
    int error = 0;
    const Reply reply = Ask(
        request, false,
        [&](const inet_diag_msg& message) {
            found = SocketOf(message);
            named = true;
        },
        error);
    if (reply == Reply::Failed) return error == ENOENT ? TcpLookup::NoSuchSocket : TcpLookup::Unavailable;
    // Without a connection of exactly these ends the kernel names the listener
    // of the local end instead: that is no answer to the question.
    if (!named || !SameTcpEnd(found.local, local) || !SameTcpEnd(found.remote, remote)) return TcpLookup::NoSuchSocket;
    return TcpLookup::Found;
}

bool FindTcpListeners(int port, std::vector<TcpSocket>& listeners) {
    listeners.clear();
    for (int family : {AF_INET, AF_INET6}) {
        // Listening sockets alone, so the kernel walks its table of listeners
        // only, never that of the connections.
        inet_diag_req_v2 request = TcpRequest(family);
        request.idiag_states = 1U << TCP_LISTEN;
        request.id.idiag_sport = htons(static_cast<std::uint16_t>(port));
        int error = 0;
        const Reply reply = Ask(
            request, true,
            [&](const inet_diag_msg& message) {
                const TcpSocket socket = SocketOf(message);
                if (socket.state == TCP_LISTEN && socket.local.port == port) listeners.push_back(socket);
            },
            error);
        if (reply == Reply::Failed) {
            listeners.clear();
            return false;
        }
    }
    return true;
}

}  // namespace qinglan::platform
