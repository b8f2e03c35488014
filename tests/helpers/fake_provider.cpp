/*
 * Runs a loopback web server that hands every GET, POST and PUT request to one answering routine
 * after recording it. Handle copies the method, target, body and headers into the list under the
 * mutex before calling the answer. Requests copies the list under the same mutex, so tests can
 * read it while the server's threads keep adding.
 */
#include "helpers/fake_provider.h"

namespace qinglan::testing {

std::string ArrivedRequest::Header(const std::string& name) const {
    const auto it = headers.find(name);
    // A missing header and a header sent with an empty value both give "".
    return it == headers.end() ? std::string() : it->second;
}

std::vector<std::string> ArrivedRequest::HeaderLines() const {
    std::vector<std::string> lines;
    for (const auto& [name, value] : headers) lines.push_back(name + ": " + value);
    return lines;
}

FakeProvider::FakeProvider(Answer answer) : answer_(std::move(answer)) {
    auto handle = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
    server_.Server().Get(".*", handle);
    server_.Server().Post(".*", handle);
    server_.Server().Put(".*", handle);
    // A connection the engine keeps open for its next request holds up the
    // server's end for as long as this.
    server_.Server().set_keep_alive_timeout(1);
    server_.Start();
}

std::vector<ArrivedRequest> FakeProvider::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void FakeProvider::Handle(const httplib::Request& request, httplib::Response& response) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back({request.method, request.target, request.body, request.headers});
    }
    answer_(request, response);
}

}  // namespace qinglan::testing
