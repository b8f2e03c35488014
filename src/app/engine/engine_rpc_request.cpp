#include "app/engine/engine_rpc_request.h"

#include "app/common/program_values.h"
#include "support/net/wininet_request.h"
#include "support/text/code_pages.h"
#include "support/text/size_texts.h"

namespace qinglan {

Text EngineRpcUrl() { return "http://127.0.0.1:" + EngineRpcClient.RpcPort + "/jsonrpc?tm=" + UnixTimestampText(); }

Text PostToEngine(const Text& body) {
    // Every body goes out in UTF-8, the engine's code page; for the bodies that
    // hold only ASCII this changes nothing.
    return BytesToText(WinInetRequest(EngineRpcUrl(), kHttpPost, GbkTextToUtf8Text(body)));
}

}  // namespace qinglan
