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
#include "platform/curl_policy.h"

namespace qinglan::platform {
namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;

// Where one GET's body goes, and what it has received against its limits.
struct BodyTarget {
    explicit BodyTarget(const CurlLimits& limits) : limit(limits.bodyBytes) {}
    CurlReplyLimit limit;
    ByteArray* bytes = nullptr;  // collected in memory,
    int fd = -1;                 // or written to this file
};

size_t CollectBytes(char* data, size_t size, size_t count, void* user) {
    auto* target = static_cast<BodyTarget*>(user);
    const size_t n = size * count;
    if (!target->limit.TakeBody(n)) return 0;  // ends the transfer as failed
    try {
        target->bytes->insert(target->bytes->end(), data, data + n);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    return n;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
    auto* target = static_cast<BodyTarget*>(user);
    const size_t n = size * count;
    if (!target->limit.TakeBody(n)) return 0;
    for (size_t written = 0; written < n;) {
        const ssize_t step = ::write(target->fd, data + written, n - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return 0;
        written += static_cast<size_t>(step);
    }
    return n;
}

// A GET under the program's rules for transfers of that kind, its body handed
// to `target`; true when it completed with a 2xx reply.
bool Get(const Text& url, const CurlLimits& limits, BodyTarget& target) {
    EasyHandle handle(curl_easy_init());
    if (!handle) return false;
    CURL* h = handle.get();
    if (!ApplyCurlPolicy(h, limits)) return false;
    curl_easy_setopt(h, CURLOPT_URL, Text(TextView(url)).c_str());
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");  // every encoding libcurl can decode
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, target.bytes ? CollectBytes : WriteToFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &target);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CountHeaderBytes);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &target.limit);
    if (curl_easy_perform(h) != CURLE_OK) return false;
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status >= 200 && status <= 299;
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
    ByteArray body;
    BodyTarget target(kWebPageLimits);
    target.bytes = &body;
    if (!Get(url, kWebPageLimits, target)) return {};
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

    BodyTarget output(kFileDownloadLimits);
    output.fd = fd;
    bool ok = Get(url, kFileDownloadLimits, output);
    ok = ok && ::fchmod(fd, TargetMode(target)) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // rename replaces the target in one step, so a reader sees either the old
    // file or the whole new one.
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace qinglan::platform
