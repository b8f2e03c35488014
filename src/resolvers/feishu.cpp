// "飞书": the share page sets cookies on the first visit and, visited again
// with them, names the download host and the file's token. The engine needs
// the same cookies, so they stay in DownloadTask.ProviderCookies.
#include "app/common/program_values.h"
#include "resolvers/resolvers.h"
#include "support/net/curl_request.h"
#include "support/text/code_pages.h"
#include "support/text/text_cutting.h"

namespace qinglan {

Text ResolveFeishuLink(const Text& shareAddress) {
    Text cookies;
    CurlRequest(shareAddress, {.cookiesReturned = &cookies});
    DownloadTask.ProviderCookies = cookies;

    const Text page = Utf8BytesToGbkText(CurlRequest(shareAddress, {.cookies = DownloadTask.ProviderCookies}));
    const Text host = TextBetween(page, R"(space_api":[")", "\"");
    const Text token = TextBetween(page, R"(file":{"token":")", "\"");
    return "https://" + host + "/space/api/box/stream/download/all/" + token;
}

}  // namespace qinglan
