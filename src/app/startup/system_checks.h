// System facts the start-up reader asks for, and libcurl's global start.
#pragma once

namespace qinglan {

// True on a 64-bit system.
bool IsWindows64Bit();

// curl_global_init with the flags (default 3, everything); libcurl's result.
int InitCurlGlobal(long flags = 3);

}  // namespace qinglan
