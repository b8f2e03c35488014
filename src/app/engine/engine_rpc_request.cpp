#include "app/engine/engine_rpc_request.h"

#include <cstdlib>

#include "app/common/program_values.h"
#include "app/engine/engine_process.h"
#include "platform/curl_policy.h"
#include "support/net/wininet_request.h"
#include "support/text/code_pages.h"
#include "support/text/size_texts.h"

namespace qinglan {

Text EngineRpcUrl() { return "http://127.0.0.1:" + EngineRpcClient.RpcPort + "/jsonrpc?tm=" + UnixTimestampText(); }

Text PostToEngine(const Text& body) {
    if (!EngineProcessRunning()) return {};
    // The engine may end between that look and the connection, and another
    // process take its port: the connection itself is confirmed as well.
    const int port = PortNumber(EngineRpcClient.RpcPort);
    if (port == 0) return {};
    platform::GuardLoopbackPort(port, EngineHoldsConnection);
    // Every body goes out in UTF-8, the engine's code page; for the bodies that
    // hold only ASCII this changes nothing.
    return BytesToText(WinInetRequest(EngineRpcUrl(), kHttpPost, GbkTextToUtf8Text(body)));
}

int PortNumber(const Text& port) {
    const std::string_view digits = TextView(port);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    const int number = std::atoi(Text(digits).c_str());
    return number <= 65535 ? number : 0;
}

}  // namespace qinglan
