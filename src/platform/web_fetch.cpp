#include "platform/web_fetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "base/gbk.h"

namespace qinglan::platform {
namespace {

constexpr long kConnectTimeoutMs = 15000;
constexpr long kPageTimeoutMs = 20000;
constexpr long kDownloadTimeoutMs = 120000;

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

EasyHandle NewGet(const Text& url, long totalTimeoutMs) {
    EasyHandle handle(curl_easy_init());
    if (!handle) return handle;
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, totalTimeoutMs);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
    return handle;
}

// True when the transfer completed with a 2xx reply.
bool PerformSucceeded(CURL* handle) {
    if (curl_easy_perform(handle) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
}

size_t CollectBytes(char* data, size_t size, size_t count, void* target) {
    const size_t n = size * count;
    try {
        static_cast<ByteArray*>(target)->insert(static_cast<ByteArray*>(target)->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return 0;  // ends the transfer as failed
    }
    return n;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* target) {
    const int fd = *static_cast<int*>(target);
    const size_t n = size * count;
    for (size_t written = 0; written < n;) {
        const ssize_t step = ::write(fd, data + written, n - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return 0;
        written += static_cast<size_t>(step);
    }
    return n;
}

// The mode the finished file gets: the old file's, or the owner's alone for a
// new file, as for every file the program writes itself.
mode_t TargetMode(const std::filesystem::path& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) == 0) return old.st_mode & 07777;
    return 0600;
}

}  // namespace

ByteArray FetchWebPage(const Text& url) {
    if (TextView(url).empty()) return {};
    EasyHandle handle = NewGet(Text(TextView(url)), kPageTimeoutMs);
    if (!handle) return {};
    ByteArray body;
    curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, CollectBytes);
    curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
    if (!PerformSucceeded(handle.get())) return {};
    return body;
}

bool UrlDownloadToFile(const Text& url, const Text& gbkPath) {
    if (TextView(url).empty()) return false;
    const std::filesystem::path target(GbkToUtf8(gbkPath));
    if (target.empty() || !target.has_filename()) return false;
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".download-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return false;

    bool ok = false;
    if (EasyHandle handle = NewGet(Text(TextView(url)), kDownloadTimeoutMs)) {
        int output = fd;
        curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &output);
        ok = PerformSucceeded(handle.get());
    }
    ok = ok && ::fchmod(fd, TargetMode(target)) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // rename replaces the target in one step, so a reader sees either the old
    // file or the whole new one.
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace qinglan::platform
