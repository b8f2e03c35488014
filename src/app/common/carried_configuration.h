// What the program carries from its build: the embedded configuration text and
// the addresses of the public services it talks to. Both come from files named
// at build time (see cmake/Configuration.cmake), so the tests and the demo build
// the same program against services on the loopback address.
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace qinglan {

// Five GBK lines joined by CR LF: key<value>key for 下载器标题, 下载器文件名,
// 下载地址, 网页地址 and 文档名称.
Text EmbeddedConfigurationText();

// The address of a public service by its name in the endpoint table, or the
// empty string when the table has none. Names in use:
//   tencent_docs, shimo       the cloud-document services (scheme and host)
//   ip_lookup                 the page that shows the machine's public address
//   default_music             the music played for the setting "默认"
//   chaoxing_pan              "超星云"'s download endpoint (scheme and host)
//   chaoxing_referer          the referer of 超星云 downloads: that provider's site, ending in "/"
//   pixeldrain                pixeldrain's file API (scheme and host)
//   taipan_api                "钛盘"'s file API, in front of /api_v2/...
//   ecpan                     "ec网盘"'s web services, in front of /drive/...
//   yiersan_api               "一二三"'s web API, in front of /a/api/... and /b/api/...
//   engine_ca_certificate     a certificate file (PEM) the engine trusts beside the system's;
//                             only the demo build names one, for its https services on loopback
std::string EndpointAddress(std::string_view name);

}  // namespace qinglan
