// Helpers for tests that run the real download engine on the loopback address.
#pragma once

namespace qinglan::testing {

// A port that is free on 127.0.0.1 right now (TCP as platform::FreeLoopbackPort
// chooses it, or UDP).
int FreeTcpPort();
int FreeUdpPort();

// Waits up to `seconds` until nothing listens on the TCP port of 127.0.0.1 (an
// engine of an earlier test program may still be ending); true when free.
bool WaitForFreeTcpPort(int port, int seconds);

// The program's own fixed ports (7022, 7055, 7033) are one resource for the
// whole machine: every test program that starts the program's engine on them,
// from whichever checkout, takes this lock first and keeps it until it ends.
// Blocks while another test program holds it.
void HoldProgramPortsLock();

// A socket of this process that listens on 127.0.0.1:port (0: a free port),
// as another program holding the port does; it goes with the object.
class PortHolder {
public:
    explicit PortHolder(int port = 0);
    ~PortHolder();
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    // The port held; 0 when it could not be taken (someone else holds it).
    int Port() const { return port_; }
    // The listening socket, for a test that accepts on it itself.
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Ends the engine process the test started, if it still runs: politely
// first, then for good. Every test binary does this after each test (see
// engine_test_support.cpp), so no engine outlives its test and holds a port
// that the next test needs.
void EndEngineProcess();

}  // namespace qinglan::testing
