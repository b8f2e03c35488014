/*
 * Drives download tasks through the engine. Each call builds a body with the secret held in
 * EngineRpcClient, posts it with PostToEngine and reads fields from the parsed JSON reply.
 * TellStatus follows one followedBy link, and RemoveTask depends on that.
 */
#include "app/engine/engine_rpc_client.h"

#include "app/common/program_values.h"
#include "app/engine/engine_rpc_request.h"
#include "platform/runtime/ui_thread.h"
#include "support/json/json_document.h"
#include "support/text/code_pages.h"

namespace qinglan {
namespace {

const Text& Secret() { return EngineRpcClient.RpcSecret; }

void QueryStatus(JsonDocument& reply, const Text& taskId) {
    // The reply arrives as UTF-8 bytes and is turned into GBK text before it is parsed.
    reply.Parse(Utf8BytesToGbkText(TextToBytes(PostToEngine(TellStatusBody(taskId, Secret())))));
}

}  // namespace

Text AddUri(const Text& url, const AddUriOptions& options) {
    JsonDocument reply;
    reply.Parse(PostToEngine(AddUriBody(url, options, Secret())));
    return reply.GetText("result");
}

TaskStatus TellStatus(Text& taskId) {
    platform::ProcessPendingMessages();
    JsonDocument reply;
    QueryStatus(reply, taskId);
    const Text follower = reply.GetText("result.followedBy");
    if (!TextView(follower).empty()) {
        reply.Clear();
        // taskId changes before the second query, so the caller keeps the follower's id even if
        // that query gets no answer.
        taskId = follower;
        QueryStatus(reply, taskId);
    }
    TaskStatus status = ReadTaskStatus(reply);
    reply.Clear();
    return status;
}

void RemoveTask(Text& taskId) {
    // Called for its effect on taskId: both removal requests then name the follower, if there is
    // one.
    TellStatus(taskId);
    PostToEngine(ForceRemoveBody(taskId, Secret()));
    PostToEngine(RemoveDownloadResultBody(taskId, Secret()));
}

void ShutdownEngine() { PostToEngine(ShutdownBody(Secret())); }

}  // namespace qinglan
