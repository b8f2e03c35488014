// The one set of rules for every libcurl transfer of the program, whichever
// layer makes it (the web page fetch and file download, the HTTP handles of
// wininet/ that carry the engine's requests, the session requests of
// support/net that fetch the cloud document, the picture and the providers'
// replies):
//   - HTTP and HTTPS only, redirects included, and at most 20 redirects;
//   - TLS peers and host names verified against the system's certificates;
//   - no signals (transfers run on more than one thread);
//   - the time-outs of each kind of transfer;
//   - a limit on the bytes a reply may bring: its body, and its header lines;
//   - no request on a connection to a guarded port of the loopback address
//     unless the port's guard confirms that very connection.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>

#include "platform/loopback_ports.h"

namespace qinglan::platform {

inline constexpr std::size_t kMebibyte = 1024 * 1024;

// What one kind of transfer may take.
struct CurlLimits {
    long connectTimeoutMs;  // to have a connection, the TLS handshake included
    long totalTimeoutMs;    // for the whole transfer; 0: no limit of the whole
    long stallSeconds;      // a reply that brings less than a byte a second this long fails; 0: no such test
    std::size_t bodyBytes;  // the most body bytes a reply may bring, counted after decoding
};

// The session requests: the cloud document, the background picture and the
// providers' web interfaces. A document or an API reply is a few kilobytes; a
// background picture a few megabytes.
inline constexpr CurlLimits kSessionRequestLimits{15000, 120000, 0, 32 * kMebibyte};
// The engine's JSON-RPC replies (a task id, one task's status). A request
// has no limit of the whole; one whose reply stalls for a minute is given up.
inline constexpr CurlLimits kEngineRequestLimits{60000, 0, 60, 4 * kMebibyte};
// A web page read into memory (the IP-lookup page).
inline constexpr CurlLimits kWebPageLimits{15000, 20000, 0, 4 * kMebibyte};
// A download into a file (the background music): 64 MiB hold more than half
// an hour of music at 256 kbit/s.
inline constexpr CurlLimits kFileDownloadLimits{15000, 120000, 0, 64 * kMebibyte};

// The header lines of every reply of one transfer, redirects included: a
// reply's are a few kilobytes, its cookies included.
inline constexpr std::size_t kHeaderBytesLimit = 256 * 1024;
inline constexpr long kMaxRedirects = 20;

// The bytes one transfer has received against its limits. The transfer's
// write and header callbacks ask it before they keep a piece; a piece it
// refuses makes the callback take nothing, which ends the transfer as failed
// (CURLE_WRITE_ERROR) without reading further.
class CurlReplyLimit {
public:
    explicit CurlReplyLimit(std::size_t bodyBytes, std::size_t headerBytes = kHeaderBytesLimit)
        : bodyLimit_(bodyBytes), headerLimit_(headerBytes) {}

    // True when `count` more bytes keep the body (the header lines) within
    // the limit; false for a piece that would pass it, and for every later one.
    [[nodiscard]] bool TakeBody(std::size_t count) { return Take(body_, bodyLimit_, count); }
    [[nodiscard]] bool TakeHeader(std::size_t count) { return Take(header_, headerLimit_, count); }
    // Whether a piece was refused.
    bool Exceeded() const { return exceeded_; }

private:
    bool Take(std::size_t& taken, std::size_t limit, std::size_t count);

    std::size_t bodyLimit_;
    std::size_t headerLimit_;
    std::size_t body_ = 0;
    std::size_t header_ = 0;
    bool exceeded_ = false;
};

// libcurl's header callback for a transfer that keeps no header line: counts
// them against its limit (the user data is the transfer's CurlReplyLimit).
std::size_t CountHeaderBytes(char* data, std::size_t size, std::size_t count, void* limit);

// Puts the rules on an easy handle, a new one or one after curl_easy_reset.
// The size a reply announces (Content-Length) over the body limit is refused
// before any byte of its body is read (CURLE_FILESIZE_EXCEEDED). The caller
// may narrow what it allows afterwards (no redirects, fewer redirect schemes);
// its write and header callbacks count with a CurlReplyLimit of the same
// limits. False when libcurl refused one of the rules: the handle then
// carries no transfer.
[[nodiscard]] bool ApplyCurlPolicy(CURL* handle, const CurlLimits& limits);

// Decides whether a connection to a guarded port may carry a request, from
// the connection's two ends.
using LoopbackConnectionCheck = std::function<bool(const LoopbackConnection& connection)>;

// From now on a transfer that connects to `port` of a loopback address sends
// its request only when `check` confirms that very connection, asked after
// the connection is made and before anything is sent on it; otherwise the
// transfer fails (CURLE_ABORTED_BY_CALLBACK) with nothing sent. A later call
// for the same port replaces its check; a null check lifts the guard.
void GuardLoopbackPort(int port, LoopbackConnectionCheck check);

}  // namespace qinglan::platform
