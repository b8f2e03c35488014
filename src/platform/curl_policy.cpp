#include "platform/curl_policy.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>

namespace qinglan::platform {
namespace {

std::mutex guardsMutex;
std::map<int, LoopbackConnectionCheck>& Guards() {
    static std::map<int, LoopbackConnectionCheck> guards;
    return guards;
}

// The check of a guarded port, or none.
LoopbackConnectionCheck GuardOf(int port) {
    std::lock_guard lock(guardsMutex);
    const auto found = Guards().find(port);
    return found == Guards().end() ? nullptr : found->second;
}

// An address of the loopback network, as libcurl names the peer: 127.0.0.0/8,
// ::1, or an IPv4 loopback address in its IPv6 form.
bool IsLoopbackAddress(std::string_view ip) {
    return ip.starts_with("127.") || ip == "::1" || ip.starts_with("::ffff:127.");
}

// libcurl's call once a connection is made (or reused) and before the request
// goes out on it.
int CheckConnection(void*, char* primaryIp, char* localIp, int primaryPort, int localPort) {
    if (!primaryIp || !IsLoopbackAddress(primaryIp)) return CURL_PREREQFUNC_OK;
    const LoopbackConnectionCheck check = GuardOf(primaryPort);
    return !check || check({primaryIp, primaryPort, localIp ? localIp : "", localPort}) ? CURL_PREREQFUNC_OK
                                                                                        : CURL_PREREQFUNC_ABORT;
}

}  // namespace

bool CurlReplyLimit::Take(std::size_t& taken, std::size_t limit, std::size_t count) {
    if (exceeded_ || count > limit - taken) {
        exceeded_ = true;
        return false;
    }
    taken += count;
    return true;
}

std::size_t CountHeaderBytes(char*, std::size_t size, std::size_t count, void* limit) {
    const std::size_t n = size * count;
    return static_cast<CurlReplyLimit*>(limit)->TakeHeader(n) ? n : 0;
}

bool ApplyCurlPolicy(CURL* handle, const CurlLimits& limits) {
    // Each rule is set whatever another's result, and every result counts: a
    // libcurl that refuses one (an older one lacks an option) gets no transfer.
    const CURLcode results[] = {
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
        // No file://, no other scheme, also not through an address taken from a reply.
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects),
        // An unverified connection would let anyone on the path replace what the
        // program acts on: documents, addresses, and so the packages it installs.
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs),
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs),
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits.stallSeconds > 0 ? 1L : 0L),
        curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds),
        curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.bodyBytes)),
        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, CheckConnection),
    };
    return std::all_of(std::begin(results), std::end(results), [](CURLcode result) { return result == CURLE_OK; });
}

void GuardLoopbackPort(int port, LoopbackConnectionCheck check) {
    std::lock_guard lock(guardsMutex);
    if (check) {
        Guards()[port] = std::move(check);
    } else {
        Guards().erase(port);
    }
}

}  // namespace qinglan::platform
