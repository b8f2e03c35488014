#include "helpers/refused_curl_option.h"

#include <atomic>
#include <cstdarg>

namespace qinglan::curltest {
namespace {

constexpr int kNone = -1;
std::atomic<int> refused{kNone};

}  // namespace

RefusedCurlOption::RefusedCurlOption(CURLoption option) { refused = static_cast<int>(option); }

RefusedCurlOption::~RefusedCurlOption() { refused = kNone; }

}  // namespace qinglan::curltest

// The option's value goes on as the type its number says it has. The option
// is taken as the int it is passed as (an enum may not name the last fixed
// parameter before the variable ones).
extern "C" CURLcode __real_curl_easy_setopt(CURL* handle, CURLoption option, ...);

extern "C" CURLcode __wrap_curl_easy_setopt(CURL* handle, int number, ...) {
    va_list arguments;
    va_start(arguments, number);
    const auto option = static_cast<CURLoption>(number);
    // CURLOPTTYPE_LONG, then OBJECTPOINT, FUNCTIONPOINT, OFF_T and BLOB, 10000 apart.
    CURLcode result = CURLE_UNKNOWN_OPTION;
    if (number == qinglan::curltest::refused.load()) {
        // Refused: nothing set.
    } else if (number < CURLOPTTYPE_OBJECTPOINT) {
        result = __real_curl_easy_setopt(handle, option, va_arg(arguments, long));
    } else if (number >= CURLOPTTYPE_OFF_T && number < CURLOPTTYPE_BLOB) {
        result = __real_curl_easy_setopt(handle, option, va_arg(arguments, curl_off_t));
    } else {
        // Objects, strings, lists, functions and blobs: one pointer.
        result = __real_curl_easy_setopt(handle, option, va_arg(arguments, void*));
    }
    va_end(arguments);
    return result;
}
