// The window runtime's web page fetch and URLDownloadToFileA, over libcurl:
// plain GETs that follow redirects, verify TLS peers and host names against
// the system's certificate store, reach only HTTP and HTTPS, and give up after
// 15 s without a connection. libcurl's global initialisation must have run.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// The body of a web page (20 s in all), or empty bytes on any failure,
// a reply outside 2xx included.
ByteArray FetchWebPage(const Text& url);

// Downloads `url` (120 s in all) into the file at the GBK path. The body goes
// to a temporary file beside the target, which replaces the target only when
// the whole download succeeded (a 2xx reply); otherwise the old file stays.
// A new file is the owner's alone (0600); a replaced one keeps its mode.
bool UrlDownloadToFile(const Text& url, const Text& gbkPath);

}  // namespace qinglan::platform
