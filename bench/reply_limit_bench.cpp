// Replies that never end, on each road that reads a reply into memory (the
// session request of the cloud document and the providers, the engine's
// request, the web page fetch): how many bytes the server handed out before
// the client stopped, how long that took, and how far the process's peak
// resident memory rose. Each road runs in a child process of its own, so that
// one road's peak does not hide the next one's.
#include <curl/curl.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/curl_policy.h"
#include "platform/web_fetch.h"
#include "support/net/curl_request.h"
#include "support/net/wininet_request.h"

namespace {

// The process's peak resident memory in KiB (VmHWM).
long PeakResidentKib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

struct Road {
    const char* name;
    std::size_t limit;
    std::function<std::size_t(const std::string& url)> fetch;
};

int Measure(const Road& road) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::atomic<std::size_t> sent{0};
    httplib::Server server;
    const std::string block(64 * 1024, 'x');
    const auto endless = [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [&](size_t, httplib::DataSink& sink) {
            if (!sink.write(block.data(), block.size())) return false;
            sent += block.size();
            return true;
        });
    };
    server.Get("/endless", endless);
    server.Post("/endless", endless);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    const long before = PeakResidentKib();
    const auto start = std::chrono::steady_clock::now();
    const std::size_t received = road.fetch("http://127.0.0.1:" + std::to_string(port) + "/endless");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long after = PeakResidentKib();
    server.stop();
    thread.join();
    std::printf(
        "%-16s limit %4zu MiB: stopped after %6.1f MiB sent, %6.3f s, peak resident memory +%ld MiB, %zu bytes "
        "given back\n",
        road.name, road.limit / qinglan::platform::kMebibyte, sent / 1048576.0, seconds, (after - before) / 1024,
        received);
    std::fflush(stdout);
    return received == 0 ? 0 : 1;
}

}  // namespace

int main() {
    using namespace qinglan;
    const Road roads[] = {
        {"session request", platform::kSessionRequestLimits.bodyBytes,
         [](const std::string& url) { return CurlRequest(url).size(); }},
        {"engine request", platform::kEngineRequestLimits.bodyBytes,
         [](const std::string& url) { return WinInetRequest(url, kHttpPost, "{}").size(); }},
        {"web page", platform::kWebPageLimits.bodyBytes,
         [](const std::string& url) { return platform::FetchWebPage(url).size(); }},
    };
    int failed = 0;
    for (const Road& road : roads) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) ::_exit(Measure(road));
        int status = 0;
        ::waitpid(child, &status, 0);
        failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    return failed;
}
