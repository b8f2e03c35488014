#include "support/net/curl_request.h"

#include <string>

#include "base/text_ops.h"

namespace qinglan {
namespace {

struct DefaultHeader {
    const char* searched;
    const char* line;
};

constexpr DefaultHeader kDefaultHeaders[] = {
    {"Accept:", "Accept: */*"},
    {"Referer:", nullptr},  // the url itself
    {"Accept-Language:", "Accept-Language: zh-cn"},
    {"User-Agent:", "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:88.0) Gecko/20100101 Firefox/88.0"},
};

void AppendIfAbsent(Text& headers, std::string_view searched, const Text& line) {
    if (FindText(TextView(headers), searched, 1, true) < 0) headers += "\r\n" + line;
}

void CompleteHeaders(Text& headers, const Text& url, bool post) {
    for (const DefaultHeader& header : kDefaultHeaders) {
        const Text line = header.line ? Text(header.line) : "Referer: " + Text(TextView(url));
        AppendIfAbsent(headers, header.searched, line);
    }
    if (post) AppendIfAbsent(headers, "Content-Type:", "Content-Type: application/x-www-form-urlencoded");
}

}  // namespace

void PrepareCurlSession(CurlSession& session) {
    // The handle comes under the program's rules for every transfer
    // (platform/curl_policy.h): peers and host names verified, HTTP and HTTPS
    // only, redirects included, and a limit on the reply.
    session.Init();
    session.SetAcceptEncoding(true);
    session.SetAutoCookies(1);
}

ByteArray CurlRequest(const Text& url, const CurlRequestOptions& options) {
    CurlSession session;
    PrepareCurlSession(session);
    session.SetFollowRedirects(true);
    session.SetTimeouts(60000, 60000);

    const int method = options.method.value_or(0);
    Text methodText;
    if (method == 0) {
        methodText = "GET";
    } else if (method == 1) {
        methodText = "POST";
    } else if (method == 3) {
        // The PUT switch stays on the handle, since Open is given a method
        // text that sets no method.
        methodText = std::to_string(static_cast<int>(session.SetOption(kCurlOptionPut, 1L)));
    }
    if (options.noRedirect.value_or(false)) session.SetFollowRedirects(false);

    Text ownHeaders;
    Text& headers = options.headers ? *options.headers : ownHeaders;
    if (options.completeHeaders.value_or(true)) CompleteHeaders(headers, url, method == 1);

    if (options.cookies) session.AddCookies(*options.cookies);
    session.Open(methodText, url, true);
    session.SetHeaders(headers);

    const Text body = options.body ? Text(TextView(*options.body)) : Text();
    if (options.bodyAsBytes.value_or(false)) {
        session.SendBytes(TextToBytes(body));
    } else {
        session.SendText(body);
    }

    ByteArray result = session.ResponseBody();
    if (options.cookiesReturned) *options.cookiesReturned = session.GetCookies();
    if (options.responseHeaders) *options.responseHeaders = session.ResponseHeaders();
    return result;
}

}  // namespace qinglan
