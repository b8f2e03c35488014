// Starting the download engine (aria2c from the working folder) and learning
// whether it runs. The engine listens on the loopback address only and ends
// with the program (--stop-with-process).
#pragma once

#include <vector>

#include "base/text.h"

namespace qinglan {

// The optional arguments of LaunchEngine; an empty text takes its default.
struct EngineLaunchOptions {
    Text configurationPath;  // engine folder + "aria2.conf"
    Text sessionPath;        // engine folder + "aria2.session"
    Text rpcPort;            // "7022"
    Text listenPort;         // "7055"
    Text dhtPort;            // "7033"
    Text secret;             // EngineSecretSetting()
    bool show = false;       // the engine's output goes to the program's own
};

// The launch with every default applied.
struct EngineCommand {
    Text engineFolder;  // in front of the path's last component "aria2c", with its "/"; else empty
    Text configurationPath;
    Text sessionPath;
    Text rpcPort;
    Text listenPort;
    Text dhtPort;
    Text secret;
    Text dhtPath;   // engine folder + "dht.dat"
    Text dht6Path;  // engine folder + "dht6.dat"
};

EngineCommand ResolveEngineCommand(const Text& enginePath, const EngineLaunchOptions& options);

// The engine's arguments: one option with its value per argument, never split
// at blanks, so neither a folder with a blank nor the outside IP text can add
// options of their own.
std::vector<Text> EngineArguments(const EngineCommand& command, const Text& externalIp, const Text& processId);

// Starts the engine and asks it for its version; true when it answered with
// one. Sets RpcPort and RpcSecret of EngineRpcClient before the start.
bool LaunchEngine(const Text& enginePath, const EngineLaunchOptions& options = {});

// Asks the engine at RpcPort for its version every 100 ms until it answers,
// its process has ended or 10 s have passed; true when the last reply holds
// result.version. (The engine needs some tens of milliseconds to open its
// port, and a refused connection fails at once.)
bool GetEngineVersion();

// The start-up stage: launches the engine at `enginePath` with every default;
// false when it does not answer.
bool LaunchEngineStage(const Text& enginePath);

// The machine's public address as the IP-lookup page shows it, unchecked;
// the empty text when the page cannot be read or lacks the markers.
Text LookupExternalIp();

}  // namespace qinglan
