// The provider dispatch table ResolveShareLink: the cloud document's provider
// name chooses how its share address becomes the address the engine fetches,
// with the referer and header lines of that provider's downloads.
#pragma once

#include <optional>
#include <span>

#include "base/text.h"

namespace qinglan {

// Turns a share address into a download address. None reports a failure: an
// empty address or a provider's failure text goes to the engine as it is.
using ShareLinkResolver = Text (*)(const Text& shareAddress);

// The header lines a provider's downloads carry (the user agent among them).
enum class ProviderHeader {
    ChromeLine,        // one user-agent line of a desktop Chrome
    EdgeLine,          // one User-Agent line of a desktop Edge
    MobileWithCookie,  // seven lines of a mobile browser, the last "cookie: " + ProviderCookies
};

struct ProviderRow {
    const char* name;             // the provider name (UTF-8 source text), compared byte for byte
    ShareLinkResolver resolver;   // null: the provider is not built in; its name matches nothing
    const char* refererEndpoint;  // the endpoint-table name of the referer; null: no referer
    ProviderHeader header;
};

// The nine rows in the order in which the name is compared.
std::span<const ProviderRow> ProviderRows();

// "直连": the share address is the download address.
Text DirectDownloadAddress(const Text& shareAddress);

// The header text of a provider's downloads; the mobile lines end in the
// cookies that the provider's resolver left in DownloadTask.ProviderCookies.
Text ProviderHeaderText(ProviderHeader header);

// What the engine is given for one download.
struct ResolvedDownload {
    Text address;
    Text referer;  // empty: none
    Text header;
};

// Compares `providerName` with every row's name in table order and resolves
// `shareAddress` through the row that matches; nothing when none does.
std::optional<ResolvedDownload> ResolveShareLink(const Text& providerName, const Text& shareAddress);

}  // namespace qinglan
