// Text routines over large inputs: each must take time in proportion to its
// input. Every workload runs at about 100 KB and at about 1 MB (ten times the
// items); the time at 1 MB and its growth over the 100 KB time are printed.
// Goal: every 1 MB time under 50 ms, and every growth near 10 (linear; a
// routine that walks its text again for every match grows by about 100; the
// exit status is 2 when a time passes 50 ms or a growth passes 30).
//
//     text_scaling_bench [rounds]     best of `rounds` runs per size (default 5)
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/common/program_values.h"
#include "app/startup/cloud_document.h"
#include "base/gbk.h"
#include "base/text_ops.h"
#include "helpers/test_configuration.h"
#include "support/json/json_document_ex.h"
#include "support/net/wininet_request.h"
#include "support/text/code_pages.h"

namespace {

using Clock = std::chrono::steady_clock;
using qinglan::Text;

// A workload at a scale: `prepare` builds the input of `items` items, `run`
// runs the routine once and gives a number to check the result by.
struct Workload {
    const char* name;
    int itemsAt1Mb;
    std::function<void(int items)> prepare;
    std::function<std::size_t()> run;
    std::function<std::size_t(int items)> expected;
};

double BestMs(const Workload& work, int rounds, bool& correct, int items) {
    work.prepare(items);
    double best = 1e300;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        const std::size_t result = work.run();
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (result != work.expected(items)) {
            std::fprintf(stderr, "%s: %zu, expected %zu\n", work.name, result, work.expected(items));
            correct = false;
        }
    }
    return best;
}

// Header lines as a page's scripts send them: lower-case names with "-".
Text HeaderText(int lines) {
    Text text;
    for (int i = 0; i < lines; ++i) {
        if (i) text += "\r\n";
        text += "x-request-" + std::to_string(i % 1000) + ": v" + qinglan::Gbk("中文");
    }
    return text;
}

// A GBK path of folders whose names end in the byte of a backslash (運 is DF 5C).
Text GbkPathText(int folders, const char* separator) {
    Text text;
    const Text folder = qinglan::Gbk("運行游戏") + separator;
    for (int i = 0; i < folders; ++i) text += folder;
    return text;
}

Text JsonValues(int values) {
    Text text = "[";
    for (int i = 0; i < values; ++i) {
        if (i) text += ',';
        text += "\"value" + std::to_string(i % 10000) + "\"";
    }
    return text + "]";
}

// A cloud document page (UTF-8) whose announcement holds `sentences`
// sentences of 41 bytes (29 once read: 。 becomes CR LF), each ended by 。, and the other fields.
std::string CloudPage(int sentences) {
    std::string announcement;
    for (int i = 0; i < sentences; ++i) announcement += "新版本已经上线&amp;欢迎下载。";
    return "<html><body>网盘名称：【直连】分享地址：【http://127.0.0.1/p.7z】img：【默认】Bgm：【】"
           "主程序名称：【game.exe】文件夹名称：【游戏】公告内容：【" +
           announcement + "】公告自动展开：【是】提示删除安装包：【是】</body></html>";
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    curl_global_init(CURL_GLOBAL_ALL);

    Text headers, path, replacedPath, json;
    qinglan::JsonDocumentEx document;
    std::vector<Text> values;
    qinglan::ByteArray page;
    std::string servedPage;

    httplib::Server server;
    server.Get("/docs/bench", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(servedPage, "text/html; charset=utf-8");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    qinglan::testing::SetEndpoint("shimo", "http://127.0.0.1:" + std::to_string(port));

    const Workload workloads[] = {
        {"NormalizeHeaderNames", 40000, [&](int n) { headers = HeaderText(n); },
         [&] { return qinglan::NormalizeHeaderNames(headers).size(); }, [&](int) { return headers.size(); }},
        {"ReplaceAll", 1048576 / 9,
         [&](int n) {
             path = GbkPathText(n, "\\");
             replacedPath = GbkPathText(n, "/");
         },
         [&] { return qinglan::ReplaceAll(path, "\\", "/") == replacedPath ? path.size() : 0; },
         [&](int) { return path.size(); }},
        {"AllValues", 40000,
         [&](int n) {
             json = JsonValues(n);
             document.Parse(json);
         },
         [&] { return static_cast<std::size_t>(document.AllValues(&values, "", true)); },
         [&](int n) { return static_cast<std::size_t>(n); }},
        {"cloud document, cut", 1048576 / 41,
         [&](int n) {
             const std::string utf8 = CloudPage(n);
             page.assign(utf8.begin(), utf8.end());
         },
         [&] {
             qinglan::ApplyCloudDocumentPage(qinglan::Utf8BytesToGbkText(page));
             return qinglan::CloudConfig.AnnouncementText.size();
         },
         [&](int n) { return static_cast<std::size_t>(n) * 29; }},
        {"cloud document, fetched", 1048576 / 41, [&](int n) { servedPage = CloudPage(n); },
         [&] {
             qinglan::FetchShimoConfig("bench");
             return qinglan::CloudConfig.AnnouncementText.size();
         },
         [&](int n) { return static_cast<std::size_t>(n) * 29; }},
    };

    bool allWithinGoal = true;
    std::printf("%-26s %12s %12s %8s\n", "routine", "100 KB (ms)", "1 MB (ms)", "growth");
    for (const Workload& work : workloads) {
        bool correct = true;
        const double small = BestMs(work, rounds, correct, work.itemsAt1Mb / 10);
        const double large = BestMs(work, rounds, correct, work.itemsAt1Mb);
        const double growth = large / std::max(small, 1e-3);
        std::printf("%-26s %12.2f %12.2f %8.1f%s\n", work.name, small, large, growth, correct ? "" : "  WRONG RESULT");
        if (!correct || large >= 50.0 || growth > 30.0) allWithinGoal = false;
    }
    std::printf("(1 MB workloads: %d header lines, %d path folders, %d JSON values, %d announcement sentences)\n",
                40000, 1048576 / 9, 40000, 1048576 / 41);

    server.stop();
    serving.join();
    return allWithinGoal ? 0 : 2;
}
