// A libcurl that refuses one option, as an older or otherwise built libcurl
// refuses one it lacks. The test binaries are linked with
// --wrap=curl_easy_setopt (tests/CMakeLists.txt), so every call of the
// program's code to curl_easy_setopt passes through here first.
#pragma once

#include <curl/curl.h>

namespace qinglan::curltest {

// While one lives, curl_easy_setopt refuses `option` (CURLE_UNKNOWN_OPTION)
// and sets nothing; every other option reaches libcurl as given.
class RefusedCurlOption {
public:
    explicit RefusedCurlOption(CURLoption option);
    ~RefusedCurlOption();
    RefusedCurlOption(const RefusedCurlOption&) = delete;
    RefusedCurlOption& operator=(const RefusedCurlOption&) = delete;
};

}  // namespace qinglan::curltest
