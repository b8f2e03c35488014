// The window runtime's web page fetch and URLDownloadToFileA, over libcurl:
// plain GETs that follow redirects, under the program's rules for every
// transfer (platform/curl_policy.h: HTTP and HTTPS only, TLS verified, 15 s to
// connect, a limit on the reply). libcurl's global initialisation must have run.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// The body of a web page (20 s in all, 4 MiB at most), or empty bytes on any
// failure, a reply outside 2xx or a longer body included.
ByteArray FetchWebPage(const Text& url);

// Downloads `url` (120 s in all, 64 MiB at most) into the file at the GBK path. The body goes
// to a temporary file beside the target, which replaces the target only when
// the whole download succeeded (a 2xx reply); otherwise the old file stays.
// A new file is the owner's alone (0600); a replaced one keeps its mode.
bool UrlDownloadToFile(const Text& url, const Text& gbkPath);

}  // namespace qinglan::platform
