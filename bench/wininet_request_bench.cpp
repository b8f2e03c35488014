// The engine client's request path: a JSON-RPC POST to a loopback server,
// timed over many rounds. Prints the mean time per request.
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "support/net/wininet_request.h"

int main(int argc, char** argv) {
    using namespace std::chrono;
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 2000;
    curl_global_init(CURL_GLOBAL_DEFAULT);

    const std::string reply =
        R"({"id":"qinglan","jsonrpc":"2.0","result":{"completedLength":"1048576","downloadSpeed":"524288",)"
        R"("status":"active","totalLength":"10485760"}})";
    httplib::Server server;
    server.Post("/jsonrpc", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(reply, "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    // The wait on is_running keeps the first POST from arriving before the server listens.
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(milliseconds(1));

    const qinglan::Text url = "http://127.0.0.1:" + std::to_string(port) + "/jsonrpc?tm=1700000000000";
    const qinglan::Text body =
        R"({"jsonrpc":"2.0","method":"aria2.tellStatus","id":"qinglan","params":["token:secret","2089b05ecca3d829"]})";
    size_t received = 0;
    const auto start = steady_clock::now();
    // The byte count of every reply is summed, so a short or failed reply leaves the total below
    // rounds times the reply's size.
    for (int i = 0; i < rounds; ++i) received += qinglan::WinInetRequest(url, qinglan::kHttpPost, body).size();
    const double seconds = duration<double>(steady_clock::now() - start).count();

    // stop makes listen_after_bind return, so the join below can finish.
    server.stop();
    thread.join();
    std::printf("wininet_request: %d POSTs to 127.0.0.1, mean %.1f us per request, %zu bytes received%s\n", rounds,
                seconds * 1e6 / rounds, received, received == reply.size() * rounds ? "" : " (SHORT)");
    // The exit status is 1 unless every request got the whole reply. For example, 2000 rounds must
    // total exactly 2000 times reply.size() bytes.
    return received == reply.size() * static_cast<size_t>(rounds) ? 0 : 1;
}
