#include "platform/wininet/wininet.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_case.h"
#include "base/blanks.h"
#include "base/handle_registry.h"
#include "platform/curl_policy.h"

namespace qinglan::platform {
namespace {

// The handles carry the engine's requests: a minute to connect, a minute of
// a stalled reply, and a reply of a few megabytes at most.
constexpr const CurlLimits& kRequestLimits = kEngineRequestLimits;
constexpr std::uint32_t kCertificateIgnoreBits = 0x80u | 0x100u | 0x200u | 0x1000u | 0x2000u | 0x10000u;

struct HandleObject {
    enum class Kind { Internet, Connection, Request };
    explicit HandleObject(Kind k) : kind(k) {}
    virtual ~HandleObject() = default;
    const Kind kind;
};

struct InternetSettings {
    std::string agent;
    std::uint32_t accessType = kInternetOpenTypeDirect;
    std::string proxy;
    std::string bypass;
};

struct ConnectionSettings {
    InternetSettings internet;
    std::string host;
    int port = 0;
    std::string userName;
    std::string password;
    bool hasCredentials = false;
};

struct InternetHandle : HandleObject {
    InternetHandle() : HandleObject(Kind::Internet) {}
    InternetSettings settings;
};

// Children keep copies of their parents' settings, so that handles can be
// closed in any order.
struct ConnectionHandle : HandleObject {
    ConnectionHandle() : HandleObject(Kind::Connection) {}
    ConnectionSettings settings;
};

struct RequestHandle : HandleObject {
    RequestHandle() : HandleObject(Kind::Request) {}
    ~RequestHandle() override {
        if (headerList) curl_slist_free_all(headerList);
        if (easy) curl_easy_cleanup(easy);
    }
    ConnectionSettings connection;
    std::string verb;
    std::string url;
    std::uint32_t flags = 0;
    std::uint32_t securityFlags = 0;
    bool http10 = false;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    CurlReplyLimit limit{kRequestLimits.bodyBytes};
    bool sent = false;
    std::string rawHeaders;  // of the latest response, each line ending in CR LF
    bool inHeaders = false;
    std::string body;
    size_t readOffset = 0;
};

// The open handles.
HandleRegistry<HandleObject>& Registry() {
    static HandleRegistry<HandleObject> registry;
    return registry;
}

HINTERNET Register(std::shared_ptr<HandleObject> handle) {
    return reinterpret_cast<HINTERNET>(Registry().Add(std::move(handle)));
}

// The object behind an open handle of the given kind, or null. One handle is
// used by one thread; the object stays valid while the caller holds it.
template <class T>
std::shared_ptr<T> Lookup(HINTERNET handle, HandleObject::Kind kind) {
    std::shared_ptr<HandleObject> object = Registry().Find(reinterpret_cast<HandleValue>(handle));
    if (!object || object->kind != kind) return nullptr;
    return std::static_pointer_cast<T>(object);
}

// Calls `visit` with every non-empty piece of `list` between any of `separators`.
template <class Visit>
void ForEachPiece(std::string_view list, std::string_view separators, Visit visit) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find_first_of(separators, at);
        if (end == std::string_view::npos) end = list.size();
        if (end > at) visit(list.substr(at, end - at));
        at = end + 1;
    }
}

// The proxy for one scheme out of a proxy list; empty for none.
std::string ProxyFor(std::string_view list, bool secure) {
    std::string forScheme, forAll, socks;
    ForEachPiece(list, " \t;", [&](std::string_view entry) {
        const size_t equals = entry.find('=');
        const size_t scheme = entry.find("://");
        if (equals == std::string_view::npos || (scheme != std::string_view::npos && scheme < equals)) {
            if (forAll.empty()) forAll = entry;
            return;
        }
        const std::string_view name = entry.substr(0, equals);
        const std::string_view address = entry.substr(equals + 1);
        if (address.empty()) return;
        if (EqualsIgnoringAsciiCase(name, secure ? "https" : "http")) {
            if (forScheme.empty()) forScheme = address;
        } else if (EqualsIgnoringAsciiCase(name, "socks")) {
            if (socks.empty()) socks = "socks4://" + std::string(address);
        }
    });
    if (!forScheme.empty()) return forScheme;
    if (!forAll.empty()) return forAll;
    return socks;
}

// A bypass list in libcurl's form: host names separated by commas.
std::string NoProxyList(std::string_view bypass) {
    std::string hosts;
    ForEachPiece(bypass, " \t;,", [&](std::string_view entry) {
        if (entry == "<local>") return;  // libcurl has no such class of hosts
        if (entry.substr(0, 2) == "*.") entry.remove_prefix(1);
        if (!hosts.empty()) hosts += ',';
        hosts += entry;
    });
    return hosts;
}

// Bytes that may not stand in a request line are sent percent-encoded.
std::string EncodePath(std::string_view path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (unsigned char c : path) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<RequestHandle*>(user);
    if (!request->limit.TakeBody(size * count)) return 0;  // ends the transfer, reading no further
    request->body.append(data, size * count);
    return size * count;
}

// Keeps the header lines of the latest response only: interim (100 Continue),
// redirect and proxy replies are dropped when the next status line arrives.
size_t CollectHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<RequestHandle*>(user);
    if (!request->limit.TakeHeader(size * count)) return 0;
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        request->rawHeaders.clear();
        request->body.clear();
        request->inHeaders = true;
    } else if (line.empty()) {
        request->inHeaders = false;
        return size * count;
    }
    if (request->inHeaders) {  // trailers after the body are no header lines
        request->rawHeaders.append(line);
        request->rawHeaders.append("\r\n");
    }
    return size * count;
}

bool HasHeader(const curl_slist* list, std::string_view name) {
    for (; list; list = list->next) {
        std::string_view line(list->data);
        const size_t colon = line.find_first_of(":;");
        if (colon != std::string_view::npos && EqualsIgnoringAsciiCase(TrimSpacesAndTabs(line.substr(0, colon)), name))
            return true;
    }
    return false;
}

// The header text as libcurl's list. Lines are separated by CR LF (a lone CR
// or LF separates too, so no line can smuggle in another); a line without a
// name and colon is no header and is left out.
curl_slist* HeaderList(std::string_view headers) {
    curl_slist* list = nullptr;
    const auto add = [&list](const std::string& line) {
        if (curl_slist* grown = curl_slist_append(list, line.c_str())) list = grown;
    };
    ForEachPiece(headers, "\r\n", [&](std::string_view line) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || TrimSpacesAndTabs(line.substr(0, colon)).empty()) return;
        // libcurl takes "Name:" as "do not send Name"; "Name;" sends it empty.
        if (TrimSpacesAndTabs(line.substr(colon + 1)).empty())
            add(std::string(TrimSpacesAndTabs(line.substr(0, colon))) + ";");
        else
            add(std::string(line));
    });
    // Headers that libcurl would add by itself and a WinINet request does not send.
    for (const char* name : {"Accept", "Content-Type", "Expect"})
        if (!HasHeader(list, name)) add(std::string(name) + ":");
    return list;
}

}  // namespace

HINTERNET InternetOpenA(const char* agent, std::uint32_t accessType, const char* proxy, const char* proxyBypass,
                        std::uint32_t /*flags*/) {
    if (accessType != kInternetOpenTypePreconfig && accessType != kInternetOpenTypeDirect &&
        accessType != kInternetOpenTypeProxy)
        return nullptr;
    auto handle = std::make_shared<InternetHandle>();
    InternetSettings& settings = handle->settings;
    // The agent goes into a header line: it ends at a line break.
    settings.agent = agent ? agent : "";
    settings.agent.resize(std::min(settings.agent.find_first_of("\r\n"), settings.agent.size()));
    settings.accessType = accessType;
    if (accessType == kInternetOpenTypeProxy) {
        if (!proxy || !*proxy) return nullptr;
        settings.proxy = proxy;
        settings.bypass = proxyBypass ? proxyBypass : "";
    }
    return Register(std::move(handle));
}

HINTERNET InternetConnectA(HINTERNET internet, const char* serverName, int port, const char* userName,
                           const char* password, std::uint32_t service, std::uint32_t /*flags*/,
                           std::uintptr_t /*context*/) {
    const auto parent = Lookup<InternetHandle>(internet, HandleObject::Kind::Internet);
    if (!parent || !serverName || !*serverName || port < 0 || port > 65535 || service != kInternetServiceHttp)
        return nullptr;
    auto handle = std::make_shared<ConnectionHandle>();
    ConnectionSettings& settings = handle->settings;
    settings.internet = parent->settings;
    settings.host = serverName;
    settings.port = port;
    settings.hasCredentials = userName && *userName;
    if (settings.hasCredentials) {
        settings.userName = userName;
        settings.password = password ? password : "";
    }
    return Register(std::move(handle));
}

HINTERNET HttpOpenRequestA(HINTERNET connection, const char* verb, const char* objectName, const char* version,
                           const char* /*referrer*/, const char** /*acceptTypes*/, std::uint32_t flags,
                           std::uintptr_t /*context*/) {
    const auto parent = Lookup<ConnectionHandle>(connection, HandleObject::Kind::Connection);
    if (!parent) return nullptr;
    auto handle = std::make_shared<RequestHandle>();
    handle->easy = curl_easy_init();
    if (!handle->easy) return nullptr;
    handle->connection = parent->settings;
    handle->verb = (verb && *verb) ? verb : "GET";
    handle->flags = flags;
    handle->http10 = version && std::strcmp(version, "HTTP/1.0") == 0;

    const bool secure = flags & kInternetFlagSecure;
    const std::string& host = parent->settings.host;
    const int port = parent->settings.port != kInternetDefaultPort ? parent->settings.port : (secure ? 443 : 80);
    const bool ipv6 = host.find(':') != std::string::npos;
    std::string path = EncodePath(objectName ? objectName : "");
    if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
    handle->url.reserve(host.size() + path.size() + 24);
    handle->url.append(secure ? "https://" : "http://");
    handle->url.append(ipv6 ? "[" + host + "]" : host);
    handle->url.append(":").append(std::to_string(port)).append(path);
    return Register(std::move(handle));
}

bool InternetSetOptionA(HINTERNET handle, std::uint32_t option, const void* buffer, std::uint32_t length) {
    const auto request = Lookup<RequestHandle>(handle, HandleObject::Kind::Request);
    if (!request || option != kInternetOptionSecurityFlags || !buffer || length < sizeof(std::uint32_t)) return false;
    std::uint32_t value;
    std::memcpy(&value, buffer, sizeof value);
    if (value & kCertificateIgnoreBits) return false;  // certificates are always checked
    request->securityFlags = value;
    return true;
}

bool HttpSendRequestA(HINTERNET handle, const char* headers, std::uint32_t headersLength, const void* optional,
                      std::uint32_t optionalLength) {
    const auto request = Lookup<RequestHandle>(handle, HandleObject::Kind::Request);
    if (!request || request->sent) return false;
    request->sent = true;
    CURL* easy = request->easy;
    const InternetSettings& internet = request->connection.internet;
    const bool secure = request->flags & kInternetFlagSecure;

    // A handle without the program's rules carries no request: no reply.
    if (!ApplyCurlPolicy(easy, kRequestLimits)) return false;
    curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, request->http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    if (!internet.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, internet.agent.c_str());

    // Proxies come only from the handle, never from the environment, except for
    // the "preconfigured" access type.
    std::string proxy, noProxy;
    if (internet.accessType == kInternetOpenTypeProxy) {
        proxy = ProxyFor(internet.proxy, secure);
        noProxy = NoProxyList(internet.bypass);
    }
    if (internet.accessType != kInternetOpenTypePreconfig) {
        curl_easy_setopt(easy, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }

    if (request->connection.hasCredentials) {
        curl_easy_setopt(easy, CURLOPT_USERNAME, request->connection.userName.c_str());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, request->connection.password.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_ANY));
    }

    if (!(request->flags & kInternetFlagNoAutoRedirect)) {
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        const bool toHttp = !secure || (request->securityFlags & kSecurityFlagIgnoreRedirectToHttp);
        const bool toHttps = secure || (request->flags & kInternetFlagIgnoreRedirectToHttps) ||
                             (request->securityFlags & kSecurityFlagIgnoreRedirectToHttps);
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                         toHttp && toHttps ? "http,https" : (toHttps ? "https" : "http"));
    }

    const std::string_view headerText =
        !headers
            ? std::string_view()
            : (headersLength == 0xFFFFFFFFu ? std::string_view(headers) : std::string_view(headers, headersLength));
    request->headerList = HeaderList(headerText);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request->headerList);

    const std::string& verb = request->verb;
    const bool hasBody = optional && optionalLength > 0;
    if (verb == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (verb == "POST" || verb == "PUT" || hasBody) {
        // POST without a custom verb, so that a 301-303 redirect turns it into
        // a GET as browsers do.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hasBody ? optionalLength : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hasBody ? optional : "");
        if (verb != "POST") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
    } else if (verb != "GET") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }

    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());

    curl_easy_perform(easy);
    // A reply over its limit is no reply: nothing of it is read.
    if (request->limit.Exceeded()) {
        request->body = std::string();
        request->rawHeaders = std::string();
    }
    // A refused redirect or a broken body still leaves a reply to read.
    return !request->rawHeaders.empty();
}

bool InternetReadFile(HINTERNET handle, void* buffer, std::uint32_t toRead, std::uint32_t* read) {
    if (read) *read = 0;
    const auto request = Lookup<RequestHandle>(handle, HandleObject::Kind::Request);
    if (!request || !request->sent || !read || (!buffer && toRead > 0)) return false;
    const size_t count = std::min<size_t>(toRead, request->body.size() - request->readOffset);
    if (count > 0) std::memcpy(buffer, request->body.data() + request->readOffset, count);
    request->readOffset += count;
    *read = static_cast<std::uint32_t>(count);
    return true;
}

bool HttpQueryInfoA(HINTERNET handle, std::uint32_t infoLevel, void* buffer, std::uint32_t* length,
                    std::uint32_t* /*index*/) {
    const auto request = Lookup<RequestHandle>(handle, HandleObject::Kind::Request);
    if (!request || !length || infoLevel != kHttpQueryRawHeadersCrlf || request->rawHeaders.empty()) return false;
    const std::string& raw = request->rawHeaders;
    if (!buffer || *length < raw.size() + 1) {
        *length = static_cast<std::uint32_t>(raw.size() + 1);
        return false;
    }
    std::memcpy(buffer, raw.data(), raw.size());
    static_cast<char*>(buffer)[raw.size()] = '\0';
    *length = static_cast<std::uint32_t>(raw.size());
    return true;
}

bool InternetCloseHandle(HINTERNET handle) {
    // The easy handle is cleaned up here, outside the registry's lock.
    return Registry().Remove(reinterpret_cast<HandleValue>(handle)) != nullptr;
}

}  // namespace qinglan::platform
