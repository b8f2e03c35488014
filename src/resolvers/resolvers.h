// The share-link resolvers: each turns the share address of the cloud
// document into the address the download engine fetches, one provider each.
// None reports a failure; a failed step gives an empty or incomplete address,
// or the provider's own failure text, which the caller hands on as it is.
// They run on the UI thread and block it while they ask the provider.
#pragma once

#include "base/text.h"

namespace qinglan {

// "超星云": the share address is the file id; the address is the Location of
// the provider's download redirect.
Text ResolveChaoxingYunLink(const Text& shareAddress);
// "云解析": base + "s/" + key; the address comes from a PUT to the share API.
Text ResolveYunJiexiLink(const Text& shareAddress);
// "飞书": the share page, fetched twice; leaves the page's cookies in
// DownloadTask.ProviderCookies for the engine's request.
Text ResolveFeishuLink(const Text& shareAddress);
// "pixeldrain": the file API address of the id at the end; no request.
Text ResolvePixeldrainLink(const Text& shareAddress);
// "亿方云": the download address of the file id found in the share page.
Text ResolveYifangYunLink(const Text& shareAddress);
// "钛盘": challenge, token and download requests to the file API.
Text ResolveTaiPanLink(const Text& shareAddress);
// "ec网盘": the file record, then the share download; "获取失败" when the
// address is missing or no longer than 64 bytes.
Text ResolveEcWangpanLink(const Text& shareAddress);
// "一二三": the share page's fields, a signed download-info request (under
// "/a/", again under "/b/" without parameters) and the address it leads to.
Text ResolveYiErSanLink(const Text& shareAddress);

}  // namespace qinglan
