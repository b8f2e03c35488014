/*
 * Performs one blocking HTTP request through the Internet handle calls. Request prepares the
 * header text (normalised names, default lines, a Cookie line), opens an internet, a connection
 * and a request handle from the URL's host, port and path, sends headers and body, and reads the
 * reply body in 1024-byte steps. When raw headers or cookies are wanted, it queries the raw
 * headers before the handles close, takes the Set-Cookie values and can merge them into the sent
 * list. HttpRequestOptions carries the inputs and receives the outputs, and the URL, header-name
 * and cookie-list helpers serve Request.
 */
#include "support/net/wininet_request.h"

#include <climits>

#include "base/ascii_case.h"
#include "base/blanks.h"
#include "base/leading_number.h"
#include "base/split.h"
#include "base/text_ops.h"
#include "platform/wininet/wininet.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

namespace wininet = platform;

// Indexed by the HttpMethod value, so the order must follow the enum from GET (0) to CONNECT (7).
constexpr const char* kVerbs[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
// Announced when the header text has no User-Agent line.
constexpr const char* kDefaultAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// Bytes asked for by each InternetReadFile call, and the size of the stack buffer they land in.
constexpr std::uint32_t kReadStep = 1024;
// First size tried for the raw headers; a longer reply is asked again with the size the call
// reports.
constexpr std::uint32_t kRawHeaderSize = 5000;

// Without ASCII spaces and full-width spaces at both ends (tabs, CR and LF stay).
Text Trim(std::string_view text) { return Text(TrimBlanks(text)); }

// FindText searches from 1-based position 1 and gives -1 when the pattern is absent.
bool Contains(std::string_view text, std::string_view pattern, bool ignoreCase = false) {
    return FindText(text, pattern, 1, ignoreCase) != -1;
}

// Every occurrence of `pattern`, ASCII letters compared without case, removed.
Text RemoveAllNoCase(std::string_view text, std::string_view pattern) {
    // Splitting on the pattern with case ignored and joining with nothing drops each match;
    // "set-cookie: a=1" with "Set-Cookie:" gives " a=1".
    return JoinWith(Split(text, pattern, true), "");
}

// The agent a request announces: the value of its User-Agent header line.
Text AgentFor(const Text& headers) {
    // The name is looked for without case; the value runs to the next CR LF, and one is appended
    // so that a last line also ends.
    if (!Contains(headers, "User-Agent:", true)) return kDefaultAgent;
    Text agent = Trim(TextBetween(headers + "\r\n", "User-Agent:", "\r\n"));
    // An empty value falls back to the text after the first colon of the whole header text.
    if (agent.empty()) agent = TextAfterColon(headers);
    return agent;
}

// Each default line is added only when the text lacks it, case ignored. An empty text starts with
// the Accept line, so it gains no leading CR LF. The Referer is the request's own URL, and
// Content-Type is added for POST only.
void CompleteHeaders(Text& headers, const Text& url, int method) {
    if (headers.empty()) headers = "Accept: */*";
    if (!Contains(headers, "Accept:", true)) headers += "\r\nAccept: */*";
    if (!Contains(headers, "Referer:", true)) headers.append("\r\nReferer: ").append(TextView(url));
    if (!Contains(headers, "Accept-Language:", true)) headers += "\r\nAccept-Language: zh-cn";
    if (method == kHttpPost && !Contains(headers, "Content-Type:", true))
        headers += "\r\nContent-Type: application/x-www-form-urlencoded";
}

// The "name=value" of every Set-Cookie line of the raw headers.
Text CookiesFromHeaders(const Text& rawHeaders) {
    Text cookies;
    for (const Text& line : Split(TextView(rawHeaders), "\r\n")) {
        // Only lines whose name before ": " is exactly "Set-Cookie" count; for "Set-Cookie: a=1;
        // Path=/" the value is the trimmed text between the name and the first ";", giving "a=1".
        if (TextLeftOf(line, ": ") != "Set-Cookie") continue;
        const Text value = Contains(line, ";") ? Trim(TextBetween(line, "Set-Cookie:", ";"))
                                               : Trim(RemoveAllNoCase(line, "Set-Cookie:"));
        cookies.append(value).append("; ");
    }
    // Drops the "; " after the last entry; a reply without Set-Cookie lines gives the empty text.
    if (cookies.size() >= 2) cookies.resize(cookies.size() - 2);
    return cookies;
}

// The raw headers of the reply. A reply whose headers outgrow the usual buffer
// is asked again with the size it needs, so that no Set-Cookie line is lost.
Text QueryRawHeaders(wininet::HINTERNET request) {
    // Filled with spaces so that raw.data() points at kRawHeaderSize writable bytes.
    Text raw(kRawHeaderSize, ' ');
    std::uint32_t length = kRawHeaderSize;
    if (!wininet::HttpQueryInfoA(request, wininet::kHttpQueryRawHeadersCrlf, raw.data(), &length, nullptr)) {
        // A failed call that reports no larger size failed for some other reason, so nothing is
        // returned.
        if (length <= kRawHeaderSize) return {};
        raw.assign(length, ' ');
        if (!wininet::HttpQueryInfoA(request, wininet::kHttpQueryRawHeadersCrlf, raw.data(), &length, nullptr))
            return {};
    }
    raw.resize(length);
    raw.resize(TextView(raw).size());
    return raw;
}

ByteArray Request(const Text& url, HttpRequestOptions& options, std::string_view bodyText) {
    // The header names as given or normalised, the verb, the scheme.
    Text headers = options.headerLines ? Text(TextView(*options.headerLines)) : Text();
    // Normalising is on unless switched off, and its result is written back to headerLines at
    // once.
    if (options.normalizeHeaderNames.value_or(true)) {
        headers = NormalizeHeaderNames(headers);
        if (options.headerLines) *options.headerLines = headers;
    }
    int method = options.method.value_or(kHttpGet);
    // An index outside the verbs table falls back to GET, so kVerbs[method] stays in range.
    if (method < 0 || method > 7) method = kHttpGet;
    const bool secure = LowerAscii(LeftBytes(TextView(url), 8)) == "https://";

    // The agent comes from the User-Agent line. A proxy given for a plain
    // request is named for the http scheme only.
    const Text agent = AgentFor(headers);
    const std::string_view proxy = options.proxy ? TextView(*options.proxy) : std::string_view();
    wininet::HINTERNET internet;
    if (proxy.empty()) {
        internet = wininet::InternetOpenA(agent.c_str(), wininet::kInternetOpenTypeDirect, nullptr, nullptr, 0);
    } else {
        // For a plain URL, "proxy:8080" becomes "http=proxy:8080"; for https the proxy is passed
        // as given.
        const Text proxyList = secure ? Text(proxy) : "http=" + Text(proxy);
        internet = wininet::InternetOpenA(agent.c_str(), wininet::kInternetOpenTypeProxy, proxyList.c_str(), "", 0);
    }
    if (!internet) return {};

    // One connection and one request under it, each closed on every way out.
    const Text host = UrlHost(url);
    // The port is the one in the URL, or 443 or 80 from its scheme, as UrlPort decides.
    wininet::HINTERNET connection = wininet::InternetConnectA(internet, host.c_str(), UrlPort(url), nullptr, nullptr,
                                                              wininet::kInternetServiceHttp, 0, 0);
    if (!connection) {
        wininet::InternetCloseHandle(internet);
        return {};
    }
    // When the caller gives cookies, NoCookies is added, and those cookies go out in the Cookie
    // line built below.
    std::uint32_t flags = wininet::kInternetFlagReload | wininet::kInternetFlagNeedFile;
    if (options.cookiesToSend) flags |= wininet::kInternetFlagNoCookies;
    if (options.noRedirect.value_or(false)) flags |= wininet::kInternetFlagNoAutoRedirect;
    // A secure request gets Secure; a plain one gets IgnoreRedirectToHttps instead.
    flags |= secure ? wininet::kInternetFlagSecure : wininet::kInternetFlagIgnoreRedirectToHttps;
    const Text path = UrlPath(url);
    wininet::HINTERNET request =
        wininet::HttpOpenRequestA(connection, kVerbs[method], path.c_str(), "HTTP/1.1", nullptr, nullptr, flags, 0);
    if (!request) {
        wininet::InternetCloseHandle(connection);
        wininet::InternetCloseHandle(internet);
        return {};
    }
    // Certificate errors are not waved through: the request is left with the
    // layer's full verification.

    // The default header lines, then the cookies as a Cookie line.
    if (options.completeHeaders.value_or(true)) CompleteHeaders(headers, url, method);
    const std::string_view cookies = options.cookiesToSend ? TextView(*options.cookiesToSend) : std::string_view();
    if (!cookies.empty()) {
        // Cookies already carrying "Cookie:" are appended as given; otherwise "a=1; b=2" becomes
        // the line "Cookie: a=1; b=2".
        headers.append(Contains(cookies, "Cookie:") ? "\r\n" : "\r\nCookie: ").append(cookies);
    }
    // headerLines now receives the full text that is sent, defaults and Cookie line included.
    if (options.headerLines) *options.headerLines = headers;

    // The body goes with every method but GET. A body too large for one send
    // is not cut short: it is not sent at all.
    std::string_view body;
    // GET never sends a body. Otherwise non-empty bodyBytes win over bodyText; an empty bodyBytes
    // receives the bytes of bodyText, and bodyText is sent.
    if (method != kHttpGet) {
        if (options.bodyBytes && !options.bodyBytes->empty()) {
            body =
                std::string_view(reinterpret_cast<const char*>(options.bodyBytes->data()), options.bodyBytes->size());
        } else {
            if (options.bodyBytes) *options.bodyBytes = TextToBytes(bodyText);
            body = bodyText;
        }
    }
    ByteArray result;
    // The send takes 32-bit lengths. When either length does not fit, nothing is sent or read and
    // the result stays empty, yet the raw headers are still queried below.
    if (body.size() < 0xFFFFFFFFu && headers.size() < 0xFFFFFFFFu) {
        wininet::HttpSendRequestA(request, headers.c_str(), static_cast<std::uint32_t>(headers.size()),
                                  body.empty() ? nullptr : body.data(), static_cast<std::uint32_t>(body.size()));

        // The reply body, read in steps until it ends.
        std::uint8_t buffer[kReadStep];
        // Each call fills at most kReadStep bytes; a step that reads zero bytes ends the body.
        for (std::uint32_t read = 0;;) {
            wininet::InternetReadFile(request, buffer, kReadStep, &read);
            if (read == 0) break;
            result.insert(result.end(), buffer, buffer + read);
        }
    }

    // The raw headers are asked for only when someone reads them or the
    // cookies in them.
    const bool merge = options.mergeCookies.value_or(true) && options.cookiesToSend.has_value();
    // Merging needs cookies to send, with mergeCookies left out or set.
    const bool needHeaders = options.rawHeaders || options.cookiesReturned || merge;
    // Queried before the request handle is closed, since the headers are read from it.
    Text rawHeaders = needHeaders ? QueryRawHeaders(request) : Text();
    // Handles close in the reverse order of their opening.
    wininet::InternetCloseHandle(request);
    wininet::InternetCloseHandle(connection);
    wininet::InternetCloseHandle(internet);

    // The cookies the reply set, merged with those sent when asked.
    if (needHeaders) {
        Text returned = CookiesFromHeaders(rawHeaders);
        // MergeCookieLists also overwrites *options.cookiesToSend with the merged list.
        if (merge) returned = MergeCookieLists(*options.cookiesToSend, returned);
        if (options.cookiesReturned) *options.cookiesReturned = std::move(returned);
        if (options.rawHeaders) *options.rawHeaders = std::move(rawHeaders);
    }
    return result;
}

}  // namespace

ByteArray WinInetRequest(const Text& url, HttpRequestOptions& options) {
    // An absent bodyText means an empty body text.
    const std::string_view bodyText = options.bodyText ? TextView(*options.bodyText) : std::string_view();
    return Request(url, options, bodyText);
}

// Lets a temporary options object be passed; whatever it receives is lost with it.
ByteArray WinInetRequest(const Text& url, HttpRequestOptions&& options) { return WinInetRequest(url, options); }

// Only the method is set, so every other option takes its default and nothing is written back.
ByteArray WinInetRequest(const Text& url, HttpMethod method, const Text& bodyText) {
    HttpRequestOptions options;
    options.method = method;
    return Request(url, options, TextView(bodyText));
}

// For "content-type: text/html" the name splits into "content" and "type", each capitalised,
// giving "Content-Type". Capitalising keeps the length, so the rest of the line is copied from the
// same offset, colon onward.
Text NormalizeHeaderNames(const Text& headerText) {
    Text result;
    for (const Text& line : Split(TextView(headerText), "\r\n")) {
        const size_t colon = line.find(':');
        if (colon == Text::npos) continue;
        const Text name = line.substr(0, colon);
        Text newName;
        if (name.find('-') != Text::npos) {
            std::vector<Text> words = Split(name, "-");
            for (Text& word : words) word = CapitalizeFirstLetter(word);
            newName = JoinWith(words, "-");
        } else {
            newName = CapitalizeFirstLetter(name);
        }
        result.append(newName).append(line, newName.size()).append("\r\n");
    }
    // Drops the CR LF after the last kept line.
    if (result.size() >= 2) result.resize(result.size() - 2);
    return result;
}

Text CapitalizeFirstLetter(const Text& text) {
    Text result(TextView(text));
    if (!result.empty()) result[0] = UpperAsciiChar(result[0]);
    return result;
}

Text TextAfterColon(const Text& text) {
    const std::string_view view = TextView(text);
    const size_t colon = view.find(':');
    return colon == std::string_view::npos ? Text() : Trim(view.substr(colon + 1));
}

Text UrlHost(const Text& url, bool lastTwoLabelsOnly, bool keepPort) {
    Text lowered = LowerAscii(TextView(url));
    if (lowered.empty() || lowered.back() != '/') lowered += '/';
    Text marker = "https://";
    if (lowered.compare(0, marker.size(), marker) != 0) {
        marker = "http://";
        if (!Contains(lowered, marker)) lowered.insert(0, marker);
    }
    Text host = TextBetween(lowered, marker, "/");
    if (lastTwoLabelsOnly) {
        const std::vector<Text> labels = Split(host, ".");
        if (labels.size() >= 2) host = labels[labels.size() - 2] + "." + labels.back();
    }
    if (!keepPort) {
        const size_t colon = host.find(':');
        if (colon != Text::npos) host.resize(colon);
    }
    return host;
}

int UrlPort(const Text& url) {
    const Text host = UrlHost(url, false, true);
    const size_t colon = host.rfind(':');
    if (colon != Text::npos) {
        const double port = LeadingNumber(std::string_view(host).substr(colon + 1));
        return port <= 0 ? 0 : port >= INT_MAX ? INT_MAX : static_cast<int>(port);
    }
    // Without a port in the host, the scheme decides.
    return LowerAscii(LeftBytes(TextView(url), 5)) == "https" ? 443 : 80;
}

Text UrlPath(const Text& url) {
    const std::string_view view = TextView(url);
    // The host is looked for behind the scheme, so that a host such as "t"
    // is not found inside "http".
    const size_t scheme = view.find("://");
    // The 1-based position just past "://", or 1 when there is no scheme.
    const long long from = scheme == std::string_view::npos ? 1 : static_cast<long long>(scheme) + 4;
    const long long hostAt = FindText(view, UrlHost(url), from, true);
    const long long slash = FindText(view, "/", hostAt == -1 ? from : hostAt);
    // No slash after the host means the root path.
    if (slash == -1) return "/";
    return Text(view.substr(static_cast<size_t>(slash - 1)));
}

Text MergeCookieLists(Text& sent, const Text& returned) {
    const auto prepare = [](const Text& list) {
        Text trimmed = Trim(TextView(list));
        // A list ending in ";" gets a space, so the final "; " split separates it from the last
        // value.
        if (!trimmed.empty() && trimmed.back() == ';') trimmed += ' ';
        return Split(trimmed, "; ");
    };
    std::vector<Text> merged = prepare(returned);
    // Returned cookies come first, so a returned value takes the place of a sent one with the same
    // name.
    for (const Text& entry : prepare(sent))
        if (!HasCookieName(merged, CookieName(entry))) merged.push_back(entry);
    Text joined;
    for (const Text& entry : merged) {
        // Sent "a=1; b=2" with returned "a=3; c=deleted" gives "a=3; b=2".
        if (entry.size() >= 8 && entry.compare(entry.size() - 8, 8, "=deleted") == 0) continue;
        joined.append(entry).append("; ");
    }
    if (joined.size() >= 2) joined.resize(joined.size() - 2);
    sent = RemoveDuplicateItems(joined, "; ");
    return sent;
}

Text CookieName(const Text& entry) {
    const std::string_view view = TextView(entry);
    // Without "=", find gives npos and substr keeps the whole entry.
    return Trim(view.substr(0, view.find('=')));
}

bool HasCookieName(const std::vector<Text>& entries, const Text& name) {
    const std::string_view wanted = TextView(name);
    for (const Text& entry : entries)
        if (CookieName(entry) == wanted) return true;
    return false;
}

// "x; y; x" with "; " gives "x; y"; with no separator, "abca" gives "abc".
Text RemoveDuplicateItems(const Text& text, const Text& separator) {
    const std::string_view sep = TextView(separator);
    std::vector<Text> items;
    if (sep.empty())
        SplitCharacters(text, items);
    else
        items = Split(TextView(text), sep);
    std::vector<Text> kept;
    for (Text& item : items)
        if (FindItem(kept, item) == -1) kept.push_back(std::move(item));
    return JoinWith(kept, sep);
}

int SplitCharacters(const Text& text, std::vector<Text>& items) {
    const std::string_view view = TextView(text);
    items.clear();
    for (size_t at = 0; at < view.size();) {
        const unsigned char c = static_cast<unsigned char>(view[at]);
        // A byte 0x81 or above takes the byte after it as one two-byte GBK character, and CR LF
        // stays whole; such a byte at the very end is an item by itself.
        const bool pair = at + 1 < view.size() && (c >= 0x81 || (c == '\r' && view[at + 1] == '\n'));
        const size_t length = pair ? 2 : 1;
        items.emplace_back(view.substr(at, length));
        at += length;
    }
    return static_cast<int>(items.size());
}

int FindItem(const std::vector<Text>& items, const Text& text) {
    const std::string_view wanted = TextView(text);
    for (size_t i = 0; i < items.size(); ++i)
        if (TextView(items[i]) == wanted) return static_cast<int>(i) + 1;
    return -1;
}

}  // namespace qinglan
