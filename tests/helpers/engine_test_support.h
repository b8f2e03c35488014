// Helpers for tests that run the real download engine on the loopback address.
#pragma once

namespace qinglan::testing {

// A port that is free on 127.0.0.1 right now (TCP or UDP).
int FreeTcpPort();
int FreeUdpPort();

// Waits up to `seconds` until nothing listens on the TCP port of 127.0.0.1 (an
// engine of an earlier test program may still be ending); true when free.
bool WaitForFreeTcpPort(int port, int seconds);

// Ends the engine process the test started, if it still runs: politely
// first, then for good. Every test binary does this after each test (see
// engine_test_support.cpp), so no engine outlives its test and holds a port
// that the next test needs.
void EndEngineProcess();

}  // namespace qinglan::testing
