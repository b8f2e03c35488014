// One synchronous HTTP request over a fresh libcurl session: the reply body as
// bytes, and on request the cookies and the raw response headers. Nothing
// survives between calls except what the caller takes from the results, and
// nothing is reported: a failed request gives what it received, usually
// nothing.
#pragma once

#include <optional>

#include "base/text.h"
#include "support/net/curl_session.h"

namespace qinglan {

// The arguments after the URL. An option left out (std::nullopt, or a null
// out-pointer) takes its default; an empty text stands for "none".
struct CurlRequestOptions {
    // 0 GET, 1 POST (form content type added), 3 PUT; any other index sets no
    // method, so the request goes out as a GET.
    std::optional<int> method;
    std::optional<Text> body;
    // Cookie text to send (name=value entries separated by ";").
    std::optional<Text> cookies;
    // Receives the cookies sent, changed by every "Set-Cookie:" line received.
    Text* cookiesReturned = nullptr;
    // In and out: header lines separated by CR LF; receives them as sent
    // (completed with the default lines, every LF CR pair removed).
    Text* headers = nullptr;
    // Receives every header line received, each ended by CR LF.
    Text* responseHeaders = nullptr;
    std::optional<bool> bodyAsBytes;
    std::optional<bool> noRedirect;
    // Left out or true: the default Accept, Referer, Accept-Language,
    // User-Agent (and for POST Content-Type) lines are added when absent.
    std::optional<bool> completeHeaders;
};

// The set-up of a new session: a handle under the program's rules for every
// transfer (peers and host names verified against the system's certificate
// store, only HTTP and HTTPS), gzip asked for, automatic cookies on.
void PrepareCurlSession(CurlSession& session);

// Blocks until the transfer has ended (15 s to connect, 120 s in all). A reply
// whose body passes 32 MiB, or whose header lines pass 256 KiB, ends the
// transfer as failed at that point: the result is empty. libcurl's global
// initialisation must have run before the first call.
ByteArray CurlRequest(const Text& url, const CurlRequestOptions& options = {});

}  // namespace qinglan
