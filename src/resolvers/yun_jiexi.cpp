// "云解析": a share address of the form base + "s/" + key; a PUT to the
// share's download API answers with the address in a JSON reply.
#include "app/common/program_values.h"
#include "base/text_ops.h"
#include "resolvers/resolvers.h"
#include "support/net/curl_request.h"
#include "support/text/code_pages.h"
#include "support/text/text_cutting.h"

namespace qinglan {

Text ResolveYunJiexiLink(const Text& shareAddress) {
    const Text key = TextRightOf(shareAddress, "/");
    const Text base = TextLeftOf(CloudConfig.ShareAddress, "s/");
    const Text reply = Utf8BytesToGbkText(CurlRequest(base + "api/v3/share/download/" + key, {.method = 3}));
    const Text address = TextBetween(reply, R"({"code":0,"data":")", R"(","msg":""})");
    return ReplaceAll(address, "\\u0026", "&");
}

}  // namespace qinglan
