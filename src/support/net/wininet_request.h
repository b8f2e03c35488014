// One synchronous HTTP request over the Internet handle calls, with its own URL
// splitting, header-name normalising and cookie-list merging.
//
// Texts are GBK; a header text is lines "Name: value" separated by CR LF with
// none at the end; a cookie list is entries "name=value" separated by "; ".
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

namespace qinglan {

// The request method by index; an index outside 0..7 means GET.
enum HttpMethod : int {
    kHttpGet = 0,
    kHttpPost = 1,
    kHttpHead = 2,
    kHttpPut = 3,
    kHttpOptions = 4,
    kHttpDelete = 5,
    kHttpTrace = 6,
    kHttpConnect = 7,
};

// The optional arguments after the URL. An option left empty (std::nullopt) is
// not given; the out options are written only when given (set them to an empty
// value to receive a result).
struct HttpRequestOptions {
    std::optional<HttpMethod> method;  // GET
    std::optional<Text> bodyText;      // sent for every method but GET, unless bodyBytes holds bytes
    // In and out. Given (even empty): merged with the cookies the server set
    // when mergeCookies is on, and the merged list written back.
    std::optional<Text> cookiesToSend;
    std::optional<Text> cookiesReturned;  // out: "name=value" of every Set-Cookie line
    // In and out: receives the header text actually sent.
    std::optional<Text> headerLines;
    std::optional<Text> rawHeaders;  // out: status line and header lines of the reply, each ending in CR LF
    std::optional<bool> noRedirect;  // false
    // In and out: when empty (and the method is not GET) receives the bytes of bodyText.
    std::optional<ByteArray> bodyBytes;
    std::optional<Text> proxy;                 // "host:port"; empty: none
    std::optional<bool> mergeCookies;          // true
    std::optional<bool> completeHeaders;       // true: Accept, Referer, Accept-Language, Content-Type
    std::optional<bool> normalizeHeaderNames;  // true
};

// Sends the request and returns the whole reply body (an error page's body
// included); empty when nothing could be read. Blocks until the body is read.
ByteArray WinInetRequest(const Text& url, HttpRequestOptions& options);
ByteArray WinInetRequest(const Text& url, HttpRequestOptions&& options = {});
// The engine client's request: method and body text, every other option left out.
ByteArray WinInetRequest(const Text& url, HttpMethod method, const Text& bodyText);

// Every "-"-separated word of each header name starts with an upper-case
// letter (nothing is lowered); lines without ":" are dropped.
Text NormalizeHeaderNames(const Text& headerText);
// The first byte upper-cased when it is an ASCII letter.
Text CapitalizeFirstLetter(const Text& text);
// The text after the first ":", trimmed; empty without a ":".
Text TextAfterColon(const Text& text);

// The host of a URL in lower case (a URL without a scheme is taken as http).
Text UrlHost(const Text& url, bool lastTwoLabelsOnly = false, bool keepPort = false);
// The port named in the URL (0 when it is not a number), else 443 for https
// and 80 otherwise.
int UrlPort(const Text& url);
// The path and query of a URL, beginning with "/".
Text UrlPath(const Text& url);

// The cookies returned, then every sent cookie whose name is not among them yet;
// entries ending in "=deleted" left out, repeats removed. Also replaces `sent`.
Text MergeCookieLists(Text& sent, const Text& returned);
// The text before the first "=" (the whole entry without one), trimmed.
Text CookieName(const Text& entry);
// Whether some entry's CookieName equals `name` exactly.
bool HasCookieName(const std::vector<Text>& entries, const Text& name);

// The items of the text without repeats, in the order of their first
// occurrence, joined with the separator. Without a separator (empty) every
// character is an item and the items are joined with nothing.
Text RemoveDuplicateItems(const Text& text, const Text& separator = Text());
// One item per character (a CR LF pair is one item); returns the count.
int SplitCharacters(const Text& text, std::vector<Text>& items);
// The 1-based index of the first item equal to the text, -1 when none.
int FindItem(const std::vector<Text>& items, const Text& text);

}  // namespace qinglan
