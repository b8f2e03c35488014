/*
 * Builds the JSON-RPC bodies sent to the engine. The addUri and tellStatus bodies come from
 * templates split around the secret. The head is used as it is, and the secret goes in through
 * JsonStringText. Only the tail is converted with Gbk and has its placeholder words replaced by
 * FillPlaceholders. The shorter bodies are put together on one line by OneLine.
 */
#include "app/engine/rpc_bodies.h"

#include "app/engine/rpc_body_text.h"
#include "base/gbk.h"

namespace qinglan {
namespace {

// Each template is the part in front of the secret and the part behind it;
// only the part behind holds placeholder words.
constexpr const char* kAddUriHead =  // without a file name
    "{\r\n"
    "\t\"jsonrpc\": \"2.0\",\r\n"
    "\t\"method\": \"aria2.addUri\",\r\n"
    "\t\"params\": [\"token:";
// Each placeholder word stands inside a quoted string, so every value put in its place passes
// through JsonStringText first; max-tries is fixed text.
constexpr const char* kAddUriTail =
    "\", [\"下载链接\"], {\r\n"
    "\t\t\"dir\": \"保存目录\",\r\n"
    "\t\t\"referer\": \"引用页面\",\r\n"
    "\t\t\"header\": \"头信息\",\r\n"
    "\t\t\"user-agent\": \"用户代理\",\r\n"
    "\t\t\"split\": \"下载线程\",\r\n"
    "\t\t\"continue\": \"断点续传\",\r\n"
    "\t\t\"file-allocation\": \"分配模式\",\r\n"
    "\t\t\"max-tries\": \"0\"\r\n"
    "\t}],\r\n"
    "\t\"id\": 1\r\n"
    "}";

// The same request with an added out entry; AddUriBody picks this pair only when options.out is
// not empty.
constexpr const char* kAddUriNamedHead =  // with a file name
    "{\r\n"
    "\t\"jsonrpc\":\t\"2.0\",\r\n"
    "\t\"method\":\t\"aria2.addUri\",\r\n"
    "\t\"params\":\t\r\n"
    "\t[\r\n"
    "\t\t\"token:";
constexpr const char* kAddUriNamedTail =
    "\",\r\n"
    "\t\t[\r\n"
    "\t\t\t\"下载链接\"\r\n"
    "\t\t],\r\n"
    "\t\t{\r\n"
    "\t\t\t\"out\":\t\"文件名\",\r\n"
    "\t\t\t\"dir\":\t\"保存目录\",\r\n"
    "\t\t\t\"referer\":\t\"引用页面\",\r\n"
    "\t\t\t\"header\":\t\"头信息\",\r\n"
    "\t\t\t\"user-agent\":\t\"用户代理\",\r\n"
    "\t\t\t\"split\":\t\"下载线程\",\r\n"
    "\t\t\t\"continue\":\t\"断点续传\",\r\n"
    "\t\t\t\"file-allocation\":\t\"分配模式\",\r\n"
    "\t\t\t\"max-tries\":\t\"0\"\r\n"
    "\t\t}\r\n"
    "\t],\r\n"
    "\t\"id\":\t1\r\n"
    "}";

constexpr const char* kTellStatusHead =
    "{\r\n"
    "\t\"jsonrpc\": \"2.0\",\r\n"
    "\t\"method\": \"aria2.tellStatus\",\r\n"
    "\t\"id\": 1,\r\n"
    "\t\"params\": [\r\n"
    "\t\t\"token:";
constexpr const char* kTellStatusTail =
    "\",\r\n"
    "\t\t\"查询任务\", [\r\n"
    "\t\t\t\"gid\",\r\n"
    "\t\t\t\"status\",\r\n"
    "\t\t\t\"errorCode\",\r\n"
    "\t\t\t\"totalLength\",\r\n"
    "\t\t\t\"completedLength\",\r\n"
    "\t\t\t\"connections\",\r\n"
    "\t\t\t\"numSeeders\",\r\n"
    "\t\t\t\"downloadSpeed\",\r\n"
    "\t\t\t\"uploadSpeed\",\r\n"
    "                        \"followedBy\",\r\n"
    "                        \"dir\",\r\n"
    "                        \"files\",\r\n"
    "                        \"bittorrent\"\r\n"
    "\t\t]\r\n"
    "\t]\r\n"
    "}";

// An empty option gives way to its default; for example, an empty split becomes "32".
Text WithDefault(const Text& value, const char* fallback) { return TextView(value).empty() ? Text(fallback) : value; }

Text Token(const Text& secret) { return JsonStringText(secret); }

// Opens the body up to the token. The caller's tail closes the token string and either ends the
// params array or opens the next string parameter.
Text OneLine(const char* method, const Text& secret, const char* tail) {
    return Text("{\"jsonrpc\":\"2.0\",\"method\":\"") + method + "\",\"params\":[\"token:" + Token(secret) + tail;
}

}  // namespace

Text AddUriBody(const Text& url, const AddUriOptions& options, const Text& secret) {
    const bool named = !TextView(options.out).empty();
    // The tail is converted so that its placeholder words match the keys in values, which are
    // converted with Gbk as well.
    const Text& tail = named ? Gbk(kAddUriNamedTail) : Gbk(kAddUriTail);
    std::vector<std::pair<Text, Text>> values{{Gbk("下载链接"), JsonStringText(url)}};
    // The file-name placeholder exists only in the named tail, so its value is added only in that
    // case.
    if (named) values.emplace_back(Gbk("文件名"), JsonStringText(options.out));
    values.insert(values.end(), {{Gbk("保存目录"), JsonStringText(options.dir)},
                                 {Gbk("引用页面"), JsonStringText(options.referer)},
                                 {Gbk("头信息"), JsonStringText(options.header)},
                                 {Gbk("用户代理"), JsonStringText(options.userAgent)},
                                 {Gbk("下载线程"), JsonStringText(WithDefault(options.split, "32"))},
                                 {Gbk("断点续传"), JsonStringText(WithDefault(options.continueDownload, "true"))},
                                 {Gbk("分配模式"), JsonStringText(WithDefault(options.fileAllocation, "prealloc"))}});
    // The heads hold only ASCII and are joined without conversion. The secret sits between head
    // and tail, so it never passes through FillPlaceholders, and a secret that contains a
    // placeholder word stays unchanged.
    return Text(named ? kAddUriNamedHead : kAddUriHead) + Token(secret) + FillPlaceholders(tail, values);
}

Text TellStatusBody(const Text& taskId, const Text& secret) {
    return Text(kTellStatusHead) + Token(secret) +
           FillPlaceholders(Gbk(kTellStatusTail), {{Gbk("查询任务"), JsonStringText(taskId)}});
}

Text GetVersionBody(const Text& secret) { return OneLine("aria2.getVersion", secret, "\"],\"id\":1}"); }

Text ShutdownBody(const Text& secret) { return OneLine("aria2.shutdown", secret, "\"],\"id\":1}"); }

// The task id becomes the second string in params, after the token.
Text ForceRemoveBody(const Text& taskId, const Text& secret) {
    return OneLine("aria2.forceRemove", secret, "\",\"") + JsonStringText(taskId) + "\"],\"id\":1}";
}

Text RemoveDownloadResultBody(const Text& taskId, const Text& secret) {
    return OneLine("aria2.removeDownloadResult", secret, "\",\"") + JsonStringText(taskId) + "\"],\"id\":1}";
}

}  // namespace qinglan
