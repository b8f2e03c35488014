// HTTP handles in the manner of WinINet (InternetOpenA, HttpOpenRequestA, ...),
// carried out by libcurl: the engine client's requests speak this interface,
// so each call keeps the arguments, results and failure values of its WinINet
// namesake.
//
// One Internet handle (agent and proxy), one connection (host and port) and one
// request (verb, path, flags) under it; the request is sent once, its body read
// in steps and its raw headers queried. Each request has its own libcurl easy
// handle. The layer keeps no cache and no cookie store, so the reload and
// no-cookies flags ask for what already happens. Every request follows the
// program's rules for the engine's requests (platform/curl_policy.h):
// certificates and host names of secure requests are always verified, and a
// reply whose body passes 4 MiB or whose header lines pass 256 KiB ends the
// request as failed, leaving nothing to read.
//
// libcurl must have been initialised (curl_global_init) before the first
// request; the layer does not do it, as that call is not safe on every thread.
//
// Handles may be closed in any order; a handle that is not open is refused.
#pragma once

#include <cstdint>

namespace qinglan::platform {

using HINTERNET = void*;

constexpr std::uint32_t kInternetOpenTypePreconfig = 0;  // the proxy settings of the environment
constexpr std::uint32_t kInternetOpenTypeDirect = 1;
constexpr std::uint32_t kInternetOpenTypeProxy = 3;

constexpr std::uint32_t kInternetServiceHttp = 3;
constexpr int kInternetDefaultPort = 0;  // 80, or 443 for a secure request

constexpr std::uint32_t kInternetFlagReload = 0x80000000u;
constexpr std::uint32_t kInternetFlagSecure = 0x00800000u;
constexpr std::uint32_t kInternetFlagNoAutoRedirect = 0x00200000u;
constexpr std::uint32_t kInternetFlagNoCookies = 0x00080000u;
constexpr std::uint32_t kInternetFlagIgnoreRedirectToHttps = 0x00004000u;
constexpr std::uint32_t kInternetFlagNeedFile = 0x00000010u;

constexpr std::uint32_t kInternetOptionSecurityFlags = 31;
constexpr std::uint32_t kSecurityFlagIgnoreRedirectToHttps = 0x4000u;
constexpr std::uint32_t kSecurityFlagIgnoreRedirectToHttp = 0x8000u;

constexpr std::uint32_t kHttpQueryRawHeadersCrlf = 22;

// The agent is sent as the User-Agent unless the request's headers name one.
// `proxy` is a proxy list: entries separated by blanks or ";", each "address"
// (for every scheme) or "scheme=address" (http, https or socks); `proxyBypass`
// lists hosts reached directly. Null on failure (an unknown access type).
HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType, const char* proxy, const char* proxyBypass,
                        std::uint32_t flags);

// Null on failure: no host, a port outside 0..65535, a service other than HTTP.
// User name and password, when given, answer the server's authentication challenge.
HINTERNET InternetConnectA(HINTERNET internet, const char* serverName, int port, const char* userName,
                           const char* password, std::uint32_t service, std::uint32_t flags, std::uintptr_t context);

// `objectName` is the path and query ("/" when null or empty); `version` is
// "HTTP/1.0" or (the default) "HTTP/1.1". Redirects are followed unless
// kInternetFlagNoAutoRedirect is set, never from https to http and from
// http to https only with kInternetFlagIgnoreRedirectToHttps.
HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* objectName, const char* version,
                           const char* referrer, const char** acceptTypes, std::uint32_t flags, std::uintptr_t context);

// kInternetOptionSecurityFlags with the two redirect bits only; a request to
// ignore a certificate error is refused (false) and changes nothing.
bool InternetSetOptionA(HINTERNET handle, std::uint32_t option, const void* buffer, std::uint32_t length);

// Sends the request with the header lines (CR LF separated; a length of
// 0xFFFFFFFF means "up to the zero byte") and the body, and receives the reply.
// True when a reply arrived, whatever its status.
bool HttpSendRequestA(HINTERNET request, const char* headers, std::uint32_t headersLength, const void* optional,
                      std::uint32_t optionalLength);

// The next bytes of the reply body; `*read` is 0 at its end and on failure.
bool InternetReadFile(HINTERNET request, void* buffer, std::uint32_t toRead, std::uint32_t* read);

// kHttpQueryRawHeadersCrlf: the status line and header lines of the final
// reply, each ending in CR LF, and a zero byte. `*length` is the buffer size
// on entry and the text's length without the zero on success; when the buffer
// is too small the call fails and `*length` is the size needed.
bool HttpQueryInfoA(HINTERNET request, std::uint32_t infoLevel, void* buffer, std::uint32_t* length,
                    std::uint32_t* index);

bool InternetCloseHandle(HINTERNET handle);

}  // namespace qinglan::platform
