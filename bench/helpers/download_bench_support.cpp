#include "helpers/download_bench_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/common/working_folder.h"
#include "app/engine/engine_launch.h"
#include "base/gbk.h"
#include "platform/loopback_ports.h"

// Lets posix_spawnp pass the current environment to the child.
extern char** environ;

namespace qinglan::bench {
namespace {

// The port is left at 0, so a bind with this address gets a port chosen by the system.
sockaddr_in LoopbackAddress() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The port the socket is bound to.
int BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A UDP port the system hands out as free on 127.0.0.1 (the engine's DHT).
int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const sockaddr_in address = LoopbackAddress();
    ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // The socket is closed before returning, so the port is free but not held.
    const int port = BoundPort(fd);
    ::close(fd);
    return port;
}

double Seconds(timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

}  // namespace

double Seconds(timespec t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

// Uses CLOCK_REALTIME so the result can be compared with st_mtim.
double Now() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return Seconds(t);
}

double ThreadCpu() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return Seconds(t);
}

double ModificationTime(const std::filesystem::path& path) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) return 0;
    return Seconds(s.st_mtim);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Takes the element at size / 2, which is the upper middle for even sizes: {1, 2, 3, 4} gives
    // 3.
    return values[values.size() / 2];
}

bool SendAll(int socket, const char* bytes, size_t length) {
    for (size_t sent = 0; sent < length;) {
        // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE. Partial sends loop,
        // and a return of 0 counts as failure.
        const ssize_t n = ::send(socket, bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

LoopbackByteServer::LoopbackByteServer(std::uint64_t size, BodyWriter writeBody)
    : size_(size), writeBody_(std::move(writeBody)) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = LoopbackAddress();
    ::bind(listen_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    port_ = BoundPort(listen_);
    ::listen(listen_, 128);
    // Loops until accept fails, which the destructor causes by shutting down listen_.
    acceptor_ = std::thread([this] {
        for (;;) {
            const int client = ::accept(listen_, nullptr, nullptr);
            if (client < 0) break;
            std::thread([this, client] { Serve(client); }).detach();
        }
    });
}

LoopbackByteServer::~LoopbackByteServer() {
    ::shutdown(listen_, SHUT_RDWR);
    ::close(listen_);
    acceptor_.join();
}

std::string LoopbackByteServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

void LoopbackByteServer::Serve(int client) {
    std::string pending;
    char buffer[8192];
    for (;;) {
        size_t end;
        // Bytes past the blank line stay in pending for the next request on the same connection. A
        // failed read, or more than 64 KiB with no head end, closes the connection.
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0 || pending.size() > 65536) return (void)::close(client);
            pending.append(buffer, static_cast<size_t>(n));
        }
        std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);
        // Lowercased so header names match in any case. The searches begin with a line break, so
        // the request line, which is otherwise not examined, never matches.
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::uint64_t first = 0, last = size_ - 1;
        bool ranged = false;
        if (const size_t range = head.find("\r\nrange: bytes="); range != std::string::npos) {
            char* stop = nullptr;
            // Skips the 15 characters of the searched text. With size_ 1000, "bytes=900-" keeps
            // last at 999, and "bytes=100-199" gives 100 to 199.
            first = std::strtoull(head.c_str() + range + 15, &stop, 10);
            if (*stop == '-' && std::isdigit(static_cast<unsigned char>(stop[1])))
                last = std::min<std::uint64_t>(std::strtoull(stop + 1, nullptr, 10), size_ - 1);
            ranged = true;
        }
        // For example, "bytes=1200-" on 1000 bytes gives first 1200, which is past last 999. The
        // reply is a 416 with no body, and the connection stays open.
        if (first > last) {
            const std::string reply = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";
            if (!SendAll(client, reply.data(), reply.size())) return (void)::close(client);
            continue;
        }
        std::string reply = ranged ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
        reply += "Accept-Ranges: bytes\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                 std::to_string(last - first + 1) + "\r\n";
        if (ranged)
            reply += "Content-Range: bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" +
                     std::to_string(size_) + "\r\n";
        reply += "\r\n";
        if (!SendAll(client, reply.data(), reply.size()) || !writeBody_(client, first, last))
            return (void)::close(client);
        // Otherwise the loop serves the next request on this connection.
        if (head.find("\r\nconnection: close") != std::string::npos) return (void)::close(client);
    }
}

ProcessRun RunPlainAria2c(const std::filesystem::path& inputFile) {
    std::vector<std::string> args{"aria2c",
                                  "--conf-path=" + GbkToUtf8(WorkingFolderFile("aria2.conf")),
                                  "--input-file=" + inputFile.string(),
                                  "--enable-rpc=false",
                                  "--summary-interval=0",
                                  "--console-log-level=error"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only standard output is dropped, so aria2c's errors still reach standard error.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    run.start = Now();
    pid_t pid = 0;
    run.started = posix_spawnp(&pid, "aria2c", &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (!run.started) return run;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.end = Now();
    run.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool LaunchEngineOnFreePorts() {
    EngineLaunchOptions options;
    options.rpcPort = std::to_string(platform::FreeLoopbackPort());
    options.listenPort = std::to_string(platform::FreeLoopbackPort());
    options.dhtPort = std::to_string(FreeUdpPort());
    return LaunchEngine(WorkingFolderFile("aria2c"), options);
}

}  // namespace qinglan::bench
