#include "app/engine/engine_launch.h"

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "app/common/carried_configuration.h"
#include "app/common/program_values.h"
#include "app/engine/engine_process.h"
#include "app/engine/engine_rpc_request.h"
#include "app/engine/engine_secret.h"
#include "app/engine/rpc_bodies.h"
#include "platform/files.h"
#include "platform/loopback_ports.h"
#include "platform/runtime/program.h"
#include "platform/system_info.h"
#include "platform/web_fetch.h"
#include "support/json/json_document.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

constexpr const char* kEngineName = "aria2c";
// The engine opens its port some milliseconds after its start: the first looks
// come 1 ms apart, each next one a quarter later, up to 100 ms.
constexpr auto kFirstVersionRetry = std::chrono::microseconds(1000);
constexpr auto kLongestVersionRetry = std::chrono::microseconds(100000);
constexpr auto kVersionWait = std::chrono::seconds(10);
// Starts of the engine on another free port after a process took the chosen
// one first.
constexpr int kPortAttempts = 3;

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

// The first choice when it is free (or no port at all, which the engine then
// refuses), else a port the system hands out as free.
Text ChooseRpcPort(const Text& firstChoice) {
    const int wanted = PortNumber(firstChoice);
    if (wanted == 0 || platform::LoopbackPortFree(wanted)) return firstChoice;
    const int free = platform::FreeLoopbackPort();
    return free ? std::to_string(free) : firstChoice;
}

enum class EngineAnswer {
    Version,    // our engine answered with its version
    Other,      // our engine answered without one (a refused secret, an error)
    Nothing,    // it ended, or did not answer in time
    PortTaken,  // another process holds the port
};

EngineAnswer AwaitEngineVersion() {
    const auto giveUp = std::chrono::steady_clock::now() + kVersionWait;
    const int port = PortNumber(EngineRpcClient.RpcPort);
    // The document for the reply is made while the engine is still starting.
    JsonDocument document;
    auto retry = kFirstVersionRetry;
    for (;;) {
        const auto engine = static_cast<pid_t>(EngineProcessId());
        if (!EngineProcessRunning()) {
            // An engine that could not have the port it was given ends at once.
            const bool taken = platform::LoopbackPortListener(port, engine) != platform::PortListener::None;
            return taken ? EngineAnswer::PortTaken : EngineAnswer::Nothing;
        }
        const platform::PortListener listener = platform::LoopbackPortListener(port, engine);
        if (listener == platform::PortListener::Other) return EngineAnswer::PortTaken;
        if (listener == platform::PortListener::Process) {
            const Text reply = PostToEngine(GetVersionBody(EngineRpcClient.RpcSecret));
            if (!TextView(reply).empty()) {
                // The answer counts only when the port is still our running engine's.
                if (!EngineProcessRunning()) return EngineAnswer::Nothing;
                if (platform::LoopbackPortListener(port, engine) != platform::PortListener::Process)
                    return EngineAnswer::PortTaken;
                document.Parse(reply);
                const Text version = document.GetText("result.version");
                document.Clear();
                return TextView(version).empty() ? EngineAnswer::Other : EngineAnswer::Version;
            }
        }
        if (std::chrono::steady_clock::now() >= giveUp) return EngineAnswer::Nothing;
        std::this_thread::sleep_for(retry);
        retry = std::min(retry + retry / 4, kLongestVersionRetry);
    }
}

// The run configurations on disk, each until the engine it was written for
// has answered; the program's end removes what is left, whenever it comes.
std::mutex runConfigurationsMutex;
std::vector<Text> runConfigurations;

void RemoveRunConfiguration(const Text& path) {
    std::lock_guard lock(runConfigurationsMutex);
    const auto found = std::find(runConfigurations.begin(), runConfigurations.end(), path);
    if (found == runConfigurations.end()) return;
    platform::DeleteFileAt(path);
    runConfigurations.erase(found);
}

void RemoveEveryRunConfiguration() {
    std::lock_guard lock(runConfigurationsMutex);
    for (const Text& path : runConfigurations) platform::DeleteFileAt(path);
    runConfigurations.clear();
}

// Starts the engine with the run configuration just written and waits for its
// answer. The run configuration goes whatever the answer: the engine has read
// it at its start, and the secret stays in memory only.
EngineAnswer StartAndAwaitEngine(const Text& enginePath, const EngineCommand& command, const Text& ip,
                                 const Text& processId, bool show) {
    struct RemovedAtTheEnd {
        const Text& path;
        ~RemovedAtTheEnd() { RemoveRunConfiguration(path); }
    } runConfiguration{command.runConfigurationPath};
    const bool started =
        StartEngineProcess(enginePath, EngineArguments(command, ip, processId), show, EngineEnvironment());
    return started ? AwaitEngineVersion() : EngineAnswer::Nothing;
}

}  // namespace

EngineCommand ResolveEngineCommand(const Text& enginePath, const EngineLaunchOptions& options) {
    EngineCommand command;
    command.engineFolder = EngineFolder(enginePath);
    command.configurationPath = WithDefault(options.configurationPath, command.engineFolder + "aria2.conf");
    command.sessionPath = WithDefault(options.sessionPath, command.engineFolder + "aria2.session");
    // Paths go to the engine as they are: a "\\" is part of a name here.
    command.dhtPath = command.engineFolder + "dht.dat";
    command.dht6Path = command.engineFolder + "dht6.dat";
    command.rpcPort = WithDefault(options.rpcPort, "7022");
    command.listenPort = WithDefault(options.listenPort, "7055");
    command.dhtPort = WithDefault(options.dhtPort, "7033");
    command.secret = TextView(options.secret).empty() ? EngineSecret() : options.secret;
    return command;
}

std::vector<Text> EngineArguments(const EngineCommand& command, const Text& externalIp, const Text& processId) {
    // "#--save-session=" is no option: the engine is given no session file to
    // save to. It ignores the stray argument because --input-file is given.
    return {
        "--conf-path=" + command.runConfigurationPath,
        "#--save-session=" + command.sessionPath,
        "--input-file=" + command.sessionPath,
        "--rpc-listen-port=" + command.rpcPort,
        "--listen-port=" + command.listenPort,
        "--dht-listen-port=" + command.dhtPort,
        "--enable-rpc=true",
        "--rpc-allow-origin-all=false",
        "--disable-ipv6=false",
        "--enable-dht=true",
        "--enable-dht6=true",
        "--dht-file-path=" + command.dhtPath,
        "--dht-file-path6=" + command.dht6Path,
        "--bt-external-ip=" + Text(TextView(externalIp)),
        "--stop-with-process=" + processId,
    };
}

bool WriteRunConfiguration(EngineCommand& command) {
    if (!platform::FileExists(command.configurationPath)) return false;
    Text text = BytesToText(platform::ReadFileBytes(command.configurationPath));
    if (!text.empty() && text.back() != '\n') text += "\n";
    // A build may name a certificate that the engine trusts beside the
    // system's: the demo build's own loopback services. The program names none.
    const std::string trusted = EndpointAddress("engine_ca_certificate");
    if (!trusted.empty()) text += "ca-certificate=" + trusted + "\n";
    // The last setting of a name wins, so no secret of the file stands.
    text += "rpc-secret=" + command.secret + "\n";
    // The secret on disk goes with the program whatever ends it: the routine
    // is registered before the look at the end, so that either it runs after
    // this write or nothing is written.
    static std::once_flag removedAtTheEnd;
    std::call_once(removedAtTheEnd, [] { platform::RegisterExitRoutine(RemoveEveryRunConfiguration); });
    std::lock_guard lock(runConfigurationsMutex);
    command.runConfigurationPath.clear();
    if (platform::IsProgramEnding()) return false;
    command.runConfigurationPath =
        platform::WriteUniqueFile(command.engineFolder, "aria2.run-", ".conf", TextToBytes(text));
    if (command.runConfigurationPath.empty()) return false;
    runConfigurations.push_back(command.runConfigurationPath);
    return true;
}

std::vector<std::string> EngineEnvironment() {
    // "$ORIGIN" is the folder of the engine's own file, so no path (which
    // could hold the list's separator) goes into the list.
    std::string libraries = "$ORIGIN";
    if (const char* inherited = std::getenv("LD_LIBRARY_PATH"); inherited && *inherited)
        libraries += std::string(":") + inherited;
    return {"LD_LIBRARY_PATH=" + libraries};
}

bool LaunchEngine(const Text& enginePath, const EngineLaunchOptions& options) {
    EngineCommand command = ResolveEngineCommand(enginePath, options);
    // Without a secret anyone on the machine could drive the engine: better none.
    if (TextView(command.secret).empty()) return false;
    const Text ip = LookupExternalIp();
    const Text processId = std::to_string(platform::GetCurrentProcessId());
    command.rpcPort = ChooseRpcPort(command.rpcPort);
    for (int attempt = 1;; ++attempt) {
        EngineRpcClient.RpcPort = command.rpcPort;
        EngineRpcClient.RpcSecret = command.secret;
        if (!WriteRunConfiguration(command)) return false;
        const EngineAnswer answer = StartAndAwaitEngine(enginePath, command, ip, processId, options.show);
        if (answer != EngineAnswer::PortTaken || attempt == kPortAttempts) return answer == EngineAnswer::Version;
        StopEngineProcess();
        const int free = platform::FreeLoopbackPort();
        if (free == 0) return false;
        command.rpcPort = std::to_string(free);
    }
}

bool GetEngineVersion() { return AwaitEngineVersion() == EngineAnswer::Version; }

Text LookupExternalIp() {
    const Text address = EndpointAddress("ip_lookup");
    if (address.empty()) return {};
    const Text page = BytesToText(platform::FetchWebPage(address));
    return TextBetween(page, "<dd class=\"fz24\">", "</dd>");
}

bool LaunchEngineStage(const Text& enginePath) { return LaunchEngine(enginePath); }

}  // namespace qinglan
