// "亿方云": a share address of the form base + "share/" + path + "/" + the
// file's unique name; the share page holds the file id after "file_".
#include "resolvers/resolvers.h"
#include "support/net/curl_request.h"
#include "support/text/text_cutting.h"

namespace qinglan {

Text ResolveYifangYunLink(const Text& shareAddress) {
    const Text page = BytesToText(CurlRequest(shareAddress));
    const Text id = TextBetween(page, "file_", "\"", 1, true);
    const Text name = TextRightOf(shareAddress, "/");
    const Text base = TextLeftOf(shareAddress, "share/");
    return base + "apps/files/download?file_id=" + id + "&scenario=share&unique_name=" + name;
}

}  // namespace qinglan
