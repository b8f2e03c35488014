/*
 * Serves one package from an httplib server on its own thread; GET at any path is answered through
 * a content provider that calls Send piece by piece. The route records each request and picks 404
 * or the size under the mutex. Send, under the same mutex, waits out a stall, charges its piece to
 * the shared byte count and pace budget, and writes outside the lock. Serve and LetThrough change
 * the serving and wake held replies.
 */
#include "helpers/package_server.h"

#include <algorithm>
#include <chrono>

#include "helpers/curl_test_support.h"

namespace qinglan::testing {

using namespace std::chrono_literals;

std::string MakePackageBytes(size_t size) {
    std::string data(size, '\0');
    // A shift-and-xor generator seeded from the size, so equal sizes give equal bytes.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ size;
    for (char& c : data) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state >> 24);
    }
    return data;
}

PackageServer::PackageServer(PackageServing serving, const curltest::SelfSignedIdentity* tls)
    : server_(tls ? std::unique_ptr<httplib::Server>(new httplib::SSLServer(tls->cert, tls->key))
                  : std::make_unique<httplib::Server>()),
      scheme_(tls ? "https" : "http"),
      serving_(std::move(serving)) {
    paceStart_ = std::chrono::steady_clock::now();
    server_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
        std::uint64_t size = 0;
        {
            std::lock_guard lock(mutex_);
            std::vector<std::string> headers{request.method + " " + request.target};
            for (const auto& [name, value] : request.headers) headers.push_back(name + ": " + value);
            requests_.push_back(std::move(headers));
            if (serving_.missing) {
                response.status = 404;
                response.set_content("not found", "text/plain");
                return;
            }
            // An announced size goes into the reply even when the content is shorter; Send pads
            // the rest with zeros.
            size = serving_.announcedSize ? serving_.announcedSize : serving_.content.size();
        }
        response.set_content_provider(
            static_cast<size_t>(size), "application/octet-stream",
            [this](size_t offset, size_t length, httplib::DataSink& sink) { return Send(offset, length, sink); });
    });
    // A connection kept open for the next request holds up the server's end
    // for as long as this.
    server_->set_keep_alive_timeout(1);
    // The port is bound before the thread starts, so Base is valid once the constructor returns.
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(1ms);
}

PackageServer::~PackageServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before waking, so every Send waiting on wake_ sees it and returns
        // false, letting stop and join finish.
        stopping_ = true;
    }
    wake_.notify_all();
    server_->stop();
    thread_.join();
}

std::string PackageServer::Url() const { return Base() + "/files/package.7z"; }

std::vector<std::vector<std::string>> PackageServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void PackageServer::Serve(PackageServing serving) {
    {
        std::lock_guard lock(mutex_);
        serving_ = std::move(serving);
        // Held replies captured the old generation, so they see the change and end; the pace
        // budget starts over.
        ++generation_;
        paceStart_ = std::chrono::steady_clock::now();
        pacedBytes_ = 0;
    }
    wake_.notify_all();
}

void PackageServer::LetThrough(std::uint64_t stallAfter) {
    {
        std::lock_guard lock(mutex_);
        serving_.stallAfter = stallAfter;
    }
    wake_.notify_all();
}

bool PackageServer::Send(std::uint64_t offset, std::uint64_t length, httplib::DataSink& sink) {
    constexpr std::uint64_t kPiece = 16 * 1024;
    // What a paced reply may send at once after a pause: enough to even out
    // the server's own scheduling, too little to outrun a client's look.
    constexpr auto kMostSavedUp = 250ms;
    std::unique_lock lock(mutex_);
    const int generation = generation_;
    const auto over = [this, generation] { return stopping_ || generation_ != generation; };
    const auto held = [this] { return serving_.stallAfter && bytesSent_.load() >= serving_.stallAfter; };
    // E.g. with stallAfter 100000 and 100000 bytes sent, the reply waits here until LetThrough,
    // Serve or the destructor wakes it.
    wake_.wait(lock, [&] { return over() || !held(); });
    if (over()) return false;
    std::uint64_t piece = std::min(length, kPiece);
    // E.g. stallAfter 40000 with 32768 sent cuts the piece to 7232 bytes.
    if (serving_.stallAfter) piece = std::min(piece, serving_.stallAfter - bytesSent_.load());
    // Counted at once, so that no other reply takes these bytes' place
    // before the stall.
    bytesSent_ += piece;
    if (serving_.bytesPerSecond) {
        // One budget for every connection: the time these bytes may leave.
        const auto paced = [this] {
            return std::chrono::microseconds(pacedBytes_ * 1000000 / serving_.bytesPerSecond);
        };
        // paced() is how long after paceStart_ the bytes counted so far may have left; moving the
        // start forward keeps an idle spell from saving up more than 250 ms. At 100000 bytes a
        // second, a 16384-byte piece leaves about 164 ms after the ones before.
        paceStart_ = std::max(paceStart_, std::chrono::steady_clock::now() - kMostSavedUp - paced());
        pacedBytes_ += piece;
        // wait_until returns the predicate's value: true means the reply was ended while waiting
        // for its time.
        if (wake_.wait_until(lock, paceStart_ + paced(), over)) return false;
    }
    // Bytes past the content (an announced size it does not have) are zeros.
    std::string bytes(static_cast<size_t>(piece), '\0');
    if (offset < serving_.content.size())
        std::copy_n(serving_.content.data() + offset,
                    static_cast<size_t>(std::min<std::uint64_t>(piece, serving_.content.size() - offset)),
                    bytes.data());
    lock.unlock();
    return sink.write(bytes.data(), bytes.size());
}

}  // namespace qinglan::testing
