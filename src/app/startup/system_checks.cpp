/*
 * Tells whether the system is 64-bit by asking for a WOW64 system directory, and starts libcurl's
 * global state.
 */
#include "app/startup/system_checks.h"

#include <curl/curl.h>

#include "platform/system_info.h"

namespace qinglan {

bool IsWindows64Bit() {
    if (!platform::HasSystemWow64Directory()) return false;
    char folder[255];
    return platform::GetSystemWow64DirectoryA(folder, 255) > 0;
}

int InitCurlGlobal(long flags) { return static_cast<int>(curl_global_init(flags)); }

}  // namespace qinglan
