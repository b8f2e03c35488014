#include "app/engine/engine_launch.h"

#include <chrono>
#include <thread>

#include "app/common/carried_configuration.h"
#include "app/common/program_values.h"
#include "app/engine/engine_process.h"
#include "app/engine/engine_rpc_request.h"
#include "app/engine/engine_secret.h"
#include "app/engine/rpc_bodies.h"
#include "base/text_ops.h"
#include "platform/system_info.h"
#include "platform/web_fetch.h"
#include "support/json/json_document.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

constexpr const char* kEngineName = "aria2c";
constexpr auto kVersionRetry = std::chrono::milliseconds(100);
constexpr auto kVersionWait = std::chrono::seconds(10);

Text WithDefault(const Text& value, const Text& fallback) { return TextView(value).empty() ? fallback : value; }

// The folder in front of the path's last component when that is the engine's
// name, with its trailing "/"; the empty text otherwise.
Text EngineFolder(const Text& enginePath) {
    const std::string_view path = TextView(enginePath);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name != kEngineName) return {};
    return Text(path.substr(0, path.size() - name.size()));
}

}  // namespace

EngineCommand ResolveEngineCommand(const Text& enginePath, const EngineLaunchOptions& options) {
    EngineCommand command;
    command.engineFolder = EngineFolder(enginePath);
    command.configurationPath = WithDefault(options.configurationPath, command.engineFolder + "aria2.conf");
    command.sessionPath = WithDefault(options.sessionPath, command.engineFolder + "aria2.session");
    command.dhtPath = ReplaceAll(command.engineFolder + "dht.dat", "\\", "/");
    command.dht6Path = ReplaceAll(command.engineFolder + "dht6.dat", "\\", "/");
    command.rpcPort = WithDefault(options.rpcPort, "7022");
    command.listenPort = WithDefault(options.listenPort, "7055");
    command.dhtPort = WithDefault(options.dhtPort, "7033");
    command.secret = TextView(options.secret).empty() ? EngineSecretSetting() : options.secret;
    return command;
}

std::vector<Text> EngineArguments(const EngineCommand& command, const Text& externalIp, const Text& processId) {
    // "#--save-session=" is no option: the engine is given no session file to
    // save to. It ignores the stray argument because --input-file is given.
    return {
        "--conf-path=" + command.configurationPath,
        "#--save-session=" + command.sessionPath,
        "--input-file=" + command.sessionPath,
        "--rpc-listen-port=" + command.rpcPort,
        "--listen-port=" + command.listenPort,
        "--dht-listen-port=" + command.dhtPort,
        "--enable-rpc=true",
        "--rpc-allow-origin-all=true",
        "--disable-ipv6=false",
        "--rpc-secret=" + command.secret,
        "--enable-dht=true",
        "--enable-dht6=true",
        "--dht-file-path=" + command.dhtPath,
        "--dht-file-path6=" + command.dht6Path,
        "--bt-external-ip=" + Text(TextView(externalIp)),
        "--stop-with-process=" + processId,
    };
}

bool LaunchEngine(const Text& enginePath, const EngineLaunchOptions& options) {
    const EngineCommand command = ResolveEngineCommand(enginePath, options);
    EngineRpcClient.RpcPort = command.rpcPort;
    EngineRpcClient.RpcSecret = command.secret;
    const Text ip = LookupExternalIp();
    const Text processId = std::to_string(platform::GetCurrentProcessId());
    StartEngineProcess(enginePath, EngineArguments(command, ip, processId), options.show);
    return GetEngineVersion();
}

bool GetEngineVersion() {
    const auto giveUp = std::chrono::steady_clock::now() + kVersionWait;
    Text reply;
    for (;;) {
        reply = PostToEngine(GetVersionBody(EngineRpcClient.RpcSecret));
        if (!TextView(reply).empty() || !EngineProcessRunning() || std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(kVersionRetry);
    }
    JsonDocument document;
    document.Parse(reply);
    const Text version = document.GetText("result.version");
    document.Clear();
    return !TextView(version).empty();
}

Text LookupExternalIp() {
    const Text address = EndpointAddress("ip_lookup");
    if (address.empty()) return {};
    const Text page = BytesToText(platform::FetchWebPage(address));
    return TextBetween(page, "<dd class=\"fz24\">", "</dd>");
}

bool LaunchEngineStage(const Text& enginePath) { return LaunchEngine(enginePath); }

}  // namespace qinglan
