// The web interfaces of the share providers whose resolvers ask one, on the
// loopback address: one fake per provider, answering as that provider does,
// recording every request that arrives and pointing the endpoint table at
// itself where the resolver takes the provider's address from there. What
// they answer, and so the download address they lead to, is the test's.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "helpers/fake_provider.h"

namespace qinglan::testing {

// "超星云": the download endpoint ("chaoxing_pan"; its site is the referer,
// "chaoxing_referer") answers every request with a redirect to `location`.
class ChaoxingYunFake {
public:
    ChaoxingYunFake();
    std::string Url(const std::string& path) const { return provider_.Url(path); }
    std::vector<ArrivedRequest> Requests() const { return provider_.Requests(); }

    std::string location;
    bool lowerCaseName = false;  // "location:", as every header name over HTTP/2

private:
    FakeProvider provider_;
};

// "云解析": the share API answers every request with `reply`.
class YunJiexiFake {
public:
    YunJiexiFake();
    std::string Url(const std::string& path) const { return provider_.Url(path); }
    std::vector<ArrivedRequest> Requests() const { return provider_.Requests(); }
    // The reply that gives `address`, its "&" written as \u0026.
    static std::string ReplyFor(const std::string& address);

    std::string reply;

private:
    FakeProvider provider_;
};

// "飞书": the share page sets the cookie session=s1 on a visit without
// cookies; a visit with cookies gets `page` (and sets one more cookie).
class FeishuFake {
public:
    FeishuFake();
    std::string Url(const std::string& path) const { return provider_.Url(path); }
    std::vector<ArrivedRequest> Requests() const { return provider_.Requests(); }
    // A share page that names the download host and the file's token.
    static std::string PageFor(const std::string& host, const std::string& token);

    std::string page;

private:
    FakeProvider provider_;
};

// "亿方云": every path answers with the share page `page`, except the
// provider's download path, which redirects to `download`.
class YifangYunFake {
public:
    YifangYunFake();
    std::string Url(const std::string& path) const { return provider_.Url(path); }
    std::vector<ArrivedRequest> Requests() const { return provider_.Requests(); }

    std::string page;
    std::string download;

private:
    FakeProvider provider_;
};

// "钛盘": the file API ("taipan_api", under /tp) answers each action from
// `answers`; an action it has no answer for gets an empty 500 reply.
class TaiPanFake {
public:
    TaiPanFake();
    std::vector<ArrivedRequest> Requests() const { return provider_.Requests(); }

    std::map<std::string, std::string> answers;

private:
    FakeProvider provider_;
};

// "ec网盘": the two services ("ecpan", under /ec), the file-information
// service and the share download. A raw server, since the file-information
// query holds a whole address with a "?" of its own, which cpp-httplib refuses.
class EcWangpanFake {
public:
    EcWangpanFake();
    // Every request as it arrived.
    std::vector<std::string> Requests() const { return server_.Requests(); }
    void Serve(std::string fileInfo, std::string download);
    // A file record (UTF-8, a double quote and a backslash in its texts);
    // "usn" can be left out.
    static std::string FileInfoReply(bool withUsn);

private:
    std::string Answer(const std::string& request);

    std::mutex mutex_;
    std::string fileInfo_, download_;
    curltest::RawCaptureServer server_;
};

// "一二三": the share page of the share key abc-XYZ (/s/abc-XYZ.html), the
// download-information API ("yiersan_api", under /ya) with its replies
// `aReply` under /a/ and `bReply` under /b/, and the address that InfoReply's
// parameters name, which answers with `finalAddress`.
class YiErSanFake {
public:
    YiErSanFake();
    std::string Url(const std::string& path) const { return provider_.Url(path); }
    std::vector<ArrivedRequest> Requests() const { return provider_.Requests(); }
    // A download-information reply whose parameters lead to `finalAddress`.
    std::string InfoReply() const;

    std::string aReply, bReply;
    std::string finalAddress = "https://cdn.test/f.7z?auth=1";

private:
    FakeProvider provider_;
};

}  // namespace qinglan::testing
