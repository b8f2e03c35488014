// "超星云": the share address is the provider's file id; its download
// endpoint answers with a redirect whose Location is the address.
#include "app/common/carried_configuration.h"
#include "resolvers/random_digits.h"
#include "resolvers/resolvers.h"
#include "support/net/curl_request.h"
#include "support/text/text_cutting.h"

namespace qinglan {

Text ResolveChaoxingYunLink(const Text& shareAddress) {
    const Text url = EndpointAddress("chaoxing_pan") + "/download/downloadfile?fleid=" + Text(TextView(shareAddress)) +
                     "&puid=" + RandomDigitText(9, 0);
    Text responseHeaders;
    CurlRequest(url, {.responseHeaders = &responseHeaders, .noRedirect = true});
    return TextBetween(responseHeaders, "Location: ", "\r\n");
}

}  // namespace qinglan
