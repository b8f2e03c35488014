// "钛盘": three form POSTs to the file API: a challenge, a token for its
// answer, and the download address of the file's key (ukey).
#include "app/common/carried_configuration.h"
#include "resolvers/resolvers.h"
#include "support/json/json_document_ex.h"
#include "support/net/curl_request.h"
#include "support/text/text_cutting.h"
#include "support/text/unicode_escapes.h"
#include "support/text/url_encoding.h"

namespace qinglan {
namespace {

Text PostForm(const Text& url, const Text& body) { return BytesToText(CurlRequest(url, {.method = 1, .body = body})); }

}  // namespace

Text ResolveTaiPanLink(const Text& shareAddress) {
    const Text ukey = TextRightOf(shareAddress, "/");
    const Text api = EndpointAddress("taipan_api");
    JsonDocumentEx reply;

    // Only the challenge comes back with its text in "\u" escapes.
    reply.Parse(DecodeUnicodeEscapes(PostForm(api + "/api_v2/token", "action=challenge")));
    const Text captcha = UrlEncode(reply.GetText("data"), true);

    reply.Parse(PostForm(api + "/api_v2/token", "action=token&captcha=" + captcha + "&token="));
    const Text token = reply.GetText("data");

    reply.Parse(
        PostForm(api + "/api_v2/file", "action=download_req&ukey=" + ukey + "&token=" + token + "&captcha=" + captcha));
    return reply.GetText("data");
}

}  // namespace qinglan
