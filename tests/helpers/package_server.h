// A package on the loopback address, served as a file host does: byte ranges,
// and on request at a paced rate, stalling after some bytes, announcing a size
// larger than what it has, or not at all (404); over plain HTTP or, with a
// certificate, over HTTPS. It counts what it sends and keeps the request line
// and header lines of every request.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qinglan::curltest {
struct SelfSignedIdentity;
}

namespace qinglan::testing {

// Bytes that differ from place to place, the same for the same size.
std::string MakePackageBytes(size_t size);

struct PackageServing {
    std::string content;
    // The size the replies announce; 0: the content's own.
    std::uint64_t announcedSize = 0;
    // After this many bytes in all, every reply stops sending and holds its
    // connection open until the server ends, serves anew, or is let go on
    // (LetThrough); 0: never.
    std::uint64_t stallAfter = 0;
    // At most this many bytes a second in all, and never a burst of the time
    // nobody asked (a client that comes late gets the pace too); 0: as fast
    // as it goes.
    std::uint64_t bytesPerSecond = 0;
    // Answer 404 instead.
    bool missing = false;
};

class PackageServer {
public:
    // With `tls`, the package is served over HTTPS with that certificate.
    explicit PackageServer(PackageServing serving, const curltest::SelfSignedIdentity* tls = nullptr);
    ~PackageServer();
    PackageServer(const PackageServer&) = delete;
    PackageServer& operator=(const PackageServer&) = delete;

    // The package's address, /files/package.7z; it answers at any path.
    std::string Url() const;
    std::string Base() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
    std::uint64_t BytesSent() const { return bytesSent_.load(); }
    void ResetBytesSent() { bytesSent_ = 0; }
    // Every request: its line ("GET /files/package.7z"), then its headers,
    // "Name: value" each.
    std::vector<std::vector<std::string>> Requests() const;
    // Changes what is served from now on; replies held by the earlier serving
    // end.
    void Serve(PackageServing serving);
    // Lets held replies go on, up to `stallAfter` bytes in all (0: to their end).
    void LetThrough(std::uint64_t stallAfter);

private:
    bool Send(std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink);

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    PackageServing serving_;
    std::atomic<std::uint64_t> bytesSent_{0};
    std::vector<std::vector<std::string>> requests_;
    int generation_ = 0;  // of Serve()
    std::chrono::steady_clock::time_point paceStart_;
    std::uint64_t pacedBytes_ = 0;
};

}  // namespace qinglan::testing
