// Header texts and cookie lists as the two HTTP requests take them apart:
// header-name normalising, cookie-list merging, the libcurl session's header
// lines (none of which may hold a line break, so no value sends a line of its
// own), and the URL parts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/split.h"
#include "fuzz_check.h"
#include "support/net/curl_session.h"
#include "support/net/wininet_request.h"

using qinglan::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    Text sent = input.ConsumeRandomLengthString(128);
    const Text returned = input.ConsumeRandomLengthString(128);
    const bool lastTwoLabels = input.ConsumeBool();
    const bool keepPort = input.ConsumeBool();
    const bool bySeparator = input.ConsumeBool();
    const Text text = input.ConsumeRemainingBytesAsString();

    // Every normalised line is a header line: it has a name and a colon.
    for (const Text& line : qinglan::Split(qinglan::NormalizeHeaderNames(text), "\r\n"))
        FUZZ_CHECK(line.find(':') != Text::npos);

    qinglan::CurlSession session;
    Text headers = text;
    session.SetHeaders(headers);
    for (const Text& line : session.HeaderTextList()) FUZZ_CHECK(line.find_first_of("\r\n") == Text::npos);

    // The merged list replaces the sent one.
    const Text merged = qinglan::MergeCookieLists(sent, returned);
    FUZZ_CHECK(merged == sent);
    qinglan::RemoveDuplicateItems(returned, bySeparator ? "; " : "");

    qinglan::UrlHost(text, lastTwoLabels, keepPort);
    qinglan::UrlPort(text);
    const Text path = qinglan::UrlPath(text);
    FUZZ_CHECK(!path.empty() && path[0] == '/');
    std::vector<Text> characters;
    qinglan::SplitCharacters(text, characters);
    return 0;
}
