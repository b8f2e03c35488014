// What the download benchmarks share: clocks, a raw HTTP/1.1 server on the
// loopback address, a plain aria2c run with the program's engine
// configuration, and the program's engine on free ports.
#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qinglan::bench {

double Seconds(timespec t);
// The wall clock, comparable with a file's modification time.
double Now();
// The CPU time of the calling thread.
double ThreadCpu();
// The file's last write on the wall clock; 0 when it is missing.
double ModificationTime(const std::filesystem::path& path);
double Median(std::vector<double> values);

// Writes all of the bytes to the socket; false when the peer has gone.
bool SendAll(int socket, const char* bytes, size_t length);

// A small HTTP/1.1 server on 127.0.0.1 of one body of `size` bytes, at any
// path: GET with one byte range or none, persistent connections, a thread per
// connection. `writeBody` sends the bytes from `first` to `last` (both
// included) to the socket; false when the connection is lost.
class LoopbackByteServer {
public:
    using BodyWriter = std::function<bool(int socket, std::uint64_t first, std::uint64_t last)>;
    LoopbackByteServer(std::uint64_t size, BodyWriter writeBody);
    ~LoopbackByteServer();
    LoopbackByteServer(const LoopbackByteServer&) = delete;
    LoopbackByteServer& operator=(const LoopbackByteServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT/" + name.
    std::string Url(const std::string& name) const;

private:
    void Serve(int client);

    std::uint64_t size_;
    BodyWriter writeBody_;
    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
};

struct ProcessRun {
    bool started = false;
    bool succeeded = false;  // it exited with 0
    double start = 0;        // Now() just before the spawn
    double end = 0;          // Now() once it ended
    double cpu = 0;          // its user and system CPU seconds
};

// aria2c with the program's engine configuration (the working folder's
// aria2.conf) and the downloads of `inputFile`, without RPC, its output
// dropped but for errors; waits until it ends.
ProcessRun RunPlainAria2c(const std::filesystem::path& inputFile);

// Launches the program's engine from the working folder on free loopback
// ports; false when it did not start.
bool LaunchEngineOnFreePorts();

}  // namespace qinglan::bench
