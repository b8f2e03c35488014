// The engine status path: every progress tick parses one tellStatus reply into
// a fresh JsonDocument, reads a handful of members and clears the document.
// Goal: well under 1 ms per round, so the once-a-second tick stays invisible.
//
//     json_status_bench [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/json/json_document.h"

namespace {

std::string StatusReply(int round) {
    std::string uris;
    for (int i = 0; i < 4; ++i) {
        if (i) uris += ',';
        uris += R"({"status":"used","uri":"http://127.0.0.1:6800/files/mirror)" + std::to_string(i) +
                R"(/ubuntu-24.04.1-desktop-amd64.iso"})";
    }
    return R"({"id":"qinglan","jsonrpc":"2.0","result":{"bitfield":")" + std::string(160, 'f') +
           R"(","completedLength":")" + std::to_string(1048576LL * round) +
           R"(","connections":"16","dir":"/home/user/Downloads","downloadSpeed":"5242880",)"
           R"("errorCode":"0","files":[{"completedLength":"1048576","index":"1","length":"6203355136",)"
           R"("path":"/home/user/Downloads/ubuntu-24.04.1-desktop-amd64.iso","selected":"true","uris":[)" +
           uris +
           R"(]}],"gid":"2089b05ecca3d829","numPieces":"5916","pieceLength":"1048576","status":"active",)"
           R"("totalLength":"6203355136","uploadLength":"0","uploadSpeed":"0"}})";
}

}  // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    static const char* const kPaths[] = {"result.status",          "result.errorCode",     "result.totalLength",
                                         "result.completedLength", "result.downloadSpeed", "result.files[0].path"};
    const std::string reply = StatusReply(7);
    std::size_t checksum = 0;

    // One warm-up round, checked, so that a broken engine cannot pass as fast.
    {
        qinglan::JsonDocument doc;
        doc.Parse(reply);
        if (doc.GetText("result.status") != "active" || doc.GetText("result.files[0].path").empty()) {
            std::fprintf(stderr, "status reply was not read back\n");
            return 1;
        }
    }

    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        qinglan::JsonDocument doc;
        doc.Parse(reply);
        for (const char* path : kPaths) checksum += doc.GetText(path).size();
        doc.Clear();
    }
    const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::printf("json status path: %d rounds, reply %zu bytes, %.3f ms per round (checksum %zu)\n", rounds,
                reply.size(), total / rounds, checksum);
    return total / rounds < 1.0 ? 0 : 2;
}
