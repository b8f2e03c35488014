/*
 * Controls ports and the engine process for tests that run the real engine. A gtest listener,
 * appended when the binary loads, ends any engine still running after each test. The port helpers
 * let the kernel pick free loopback ports or hold one with a listening socket.
 * HoldProgramPortsLock makes test programs across the machine take the program's fixed ports in
 * turn, through an exclusive file lock.
 */
#include "helpers/engine_test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "app/engine/engine_process.h"
#include "platform/loopback_ports.h"

namespace qinglan::testing {
namespace {

class EngineCleanup : public ::testing::EmptyTestEventListener {
    // gtest calls this after every test, whether it passed or failed.
    void OnTestEnd(const ::testing::TestInfo&) override { EndEngineProcess(); }
};

// Registered when the test binary loads.
const bool kRegistered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new EngineCleanup);
    return true;
}();

}  // namespace

int FreeTcpPort() { return platform::FreeLoopbackPort(); }
// Binds UDP port 0 so the kernel picks one, then closes the socket so the port is free again; 0
// when the socket or the bind fails.
int FreeUdpPort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool WaitForFreeTcpPort(int port, int seconds) {
    // seconds * 10 checks, 100 ms apart; for example 5 seconds gives 50 checks.
    for (int round = 0; round < seconds * 10; ++round) {
        if (platform::LoopbackPortFree(port)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void HoldProgramPortsLock() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The descriptor stays open: the lock goes when the process ends.
        const int fd = ::open("/tmp/qinglan-program-ports.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        // flock blocks until no other process holds the lock; if the file cannot be opened, no
        // lock is taken.
        if (fd >= 0) ::flock(fd, LOCK_EX);
    });
}

PortHolder::PortHolder(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    // With port 0 the kernel chooses and getsockname reports the choice; any failure leaves port_
    // at 0 while the socket stays open until destruction.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
}

PortHolder::~PortHolder() {
    if (fd_ >= 0) ::close(fd_);
}

void EndEngineProcess() {
    const long pid = EngineProcessId();
    // Nothing to do when no engine was started or it has already ended.
    if (pid <= 0 || !EngineProcessRunning()) return;
    if (pid == ::getpid()) {  // a test's own process stood in for the engine
        StopEngineProcess();
        return;
    }
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    // After SIGTERM the engine gets ten seconds to end, then SIGKILL and five more seconds; the
    // function returns after that either way.
    if (!WaitForEngineProcessEnd(std::chrono::seconds(10))) {
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        WaitForEngineProcessEnd(std::chrono::seconds(5));
    }
}

}  // namespace qinglan::testing
