// A provider's web interface on the loopback address for the resolver tests:
// it answers every request through one routine and records each request as
// it arrived (method, raw target, header lines, body).
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "helpers/curl_test_support.h"

namespace qinglan::testing {

struct ArrivedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string body;
    httplib::Headers headers;
    // The value of a header, "" when it is missing.
    std::string Header(const std::string& name) const;
    // Every header line as "Name: value".
    std::vector<std::string> HeaderLines() const;
};

class FakeProvider {
public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;
    explicit FakeProvider(Answer answer);
    std::string Url(const std::string& path) const { return server_.Url(path); }
    std::vector<ArrivedRequest> Requests() const;

private:
    void Handle(const httplib::Request& request, httplib::Response& response);

    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<ArrivedRequest> requests_;
    curltest::LoopbackServer<> server_;
};

}  // namespace qinglan::testing
