/*
 * Chooses how a share link becomes a download from the cloud configuration's provider name. Each
 * of the nine table rows pairs a name with a resolver, an optional referer endpoint and a header
 * style. ResolveShareLink walks the table and calls the resolver of the matching row. Only after
 * that does it build the header, because the mobile style appends whatever cookies the resolver
 * has just stored in DownloadTask.ProviderCookies.
 */
#include "app/ui/provider_dispatch.h"

#include <array>

#include "app/common/carried_configuration.h"
#include "app/common/program_values.h"
#include "base/gbk.h"
#include "resolvers/resolvers.h"

namespace qinglan {
namespace {

using enum ProviderHeader;

// The rows are listed in comparison order. 超星云 is the only row with a referer endpoint, and every
// row here has a resolver.
const std::array<ProviderRow, 9> kProviderRows{{
    {"超星云", ResolveChaoxingYunLink, "chaoxing_referer", ChromeLine},
    {"云解析", ResolveYunJiexiLink, nullptr, ChromeLine},
    {"直连", DirectDownloadAddress, nullptr, ChromeLine},
    {"飞书", ResolveFeishuLink, nullptr, MobileWithCookie},
    {"ec网盘", ResolveEcWangpanLink, nullptr, ChromeLine},
    {"pixeldrain", ResolvePixeldrainLink, nullptr, ChromeLine},
    {"亿方云", ResolveYifangYunLink, nullptr, ChromeLine},
    {"一二三", ResolveYiErSanLink, nullptr, EdgeLine},
    {"钛盘", ResolveTaiPanLink, nullptr, ChromeLine},
}};

constexpr char kChromeLine[] =
    "user-agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/86.0.4240.198 Safari/537.36";
constexpr char kEdgeLine[] =
    "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/116.0.0.0 Safari/537.36 Edg/116.0.1938.76";
// Joined by CR LF, the cookies right behind the last line's blank.
constexpr char kMobileLines[] =
    "Connection: keep-alive\r\n"
    "Upgrade-Insecure-Requests: 1\r\n"
    "User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 13_2_3 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/13.0.3 Mobile/15E148 Safari/604.1 Edg/91.0.4472.77\r\n"
    "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,image/apng,*/*;q=0.8,"
    "application/signed-exchange;v=b3;q=0.9\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8,en-GB;q=0.7,en-US;q=0.6\r\n"
    "cookie: ";

}  // namespace

std::span<const ProviderRow> ProviderRows() { return kProviderRows; }

Text DirectDownloadAddress(const Text& shareAddress) { return shareAddress; }

// The switch names all three enumerators. Any other value falls through to an empty header.
Text ProviderHeaderText(ProviderHeader header) {
    switch (header) {
        case ChromeLine:
            return kChromeLine;
        case EdgeLine:
            return kEdgeLine;
        case MobileWithCookie:
            // The cookies are read at call time, so an earlier call would miss those a resolver
            // sets afterwards.
            return kMobileLines + Text(TextView(DownloadTask.ProviderCookies));
    }
    return {};
}

std::optional<ResolvedDownload> ResolveShareLink(const Text& providerName, const Text& shareAddress) {
    std::optional<ResolvedDownload> resolved;
    // Every row is tested on its own; as the names differ, at most one matches.
    for (const ProviderRow& row : kProviderRows) {
        // The row name is converted with Gbk before the comparison, so providerName has to arrive
        // in that encoding. Rows without a resolver are passed over.
        if (TextView(providerName) != TextView(Gbk(row.name)) || !row.resolver) continue;
        ResolvedDownload download;
        download.address = row.resolver(shareAddress);
        // Built only now: a resolver may just have left the cookies.
        download.header = ProviderHeaderText(row.header);
        // Without an endpoint name the referer stays empty, which the engine call treats as no
        // referer.
        if (row.refererEndpoint) download.referer = EndpointAddress(row.refererEndpoint);
        resolved = std::move(download);
    }
    // The optional is empty when no name matched.
    return resolved;
}

}  // namespace qinglan
