// Starting the download engine (aria2c from the working folder) and learning
// whether it runs. The engine listens on the loopback address only, serves no
// web page of another origin, and answers only to a secret that no other
// account can read: it comes in a configuration file of the owner's alone,
// never on the command line, which every account can see. It ends with the
// program (see StopEngineProcess; --stop-with-process covers a program that
// is killed).
#pragma once

#include <string>
#include <vector>

#include "base/text.h"

namespace qinglan {

// The optional arguments of LaunchEngine; an empty text takes its default.
struct EngineLaunchOptions {
    Text configurationPath;  // engine folder + "aria2.conf"
    Text sessionPath;        // engine folder + "aria2.session"
    Text rpcPort;            // "7022", the first choice (see LaunchEngine)
    Text listenPort;         // "7055"
    Text dhtPort;            // "7033"
    Text secret;             // EngineSecret(): the setting, or a new one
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
    // What the engine reads as its configuration: the configuration file's
    // settings and the secret, written for one start under a name of its own
    // (engine folder + "aria2.run-" + six characters + ".conf"), so that
    // programs started together on one data folder never read or remove each
    // other's. Empty until WriteRunConfiguration has written it.
    Text runConfigurationPath;
};

EngineCommand ResolveEngineCommand(const Text& enginePath, const EngineLaunchOptions& options);

// The engine's arguments: one option with its value per argument, never split
// at blanks, so neither a folder with a blank nor the outside IP text can add
// options of their own. The secret is not among them.
std::vector<Text> EngineArguments(const EngineCommand& command, const Text& externalIp, const Text& processId);

// Writes the run configuration: the configuration file's text, the
// certificate the build names for the engine to trust (endpoint
// "engine_ca_certificate") where it names one, and the secret as its last
// setting, into a new file made exclusively and readable by its owner alone,
// whose path goes to command.runConfigurationPath. LaunchEngine removes it
// once the engine has answered; the program's end removes it, whatever ends
// the program and whenever (an exit routine). False when the configuration
// file cannot be read, the result not written, or the program's end has begun.
[[nodiscard]] bool WriteRunConfiguration(EngineCommand& command);

// The engine's environment beside the program's: it loads its own library
// (libaria2.so.0) from its own folder before the system's.
std::vector<std::string> EngineEnvironment();

// Starts the engine and asks it for its version; true when it answered with
// one. The RPC port is the given one (or 7022) when it is free on the loopback
// address, otherwise one the system hands out as free, and another free one
// when a process takes the port before the engine could; RpcPort and
// RpcSecret of EngineRpcClient hold the port and secret the engine was
// started with. The file with the secret is gone again when this returns.
// A process that took the port first (another copy of the program that chose
// it at the same moment, say) is met with another free port, whether the
// engine then waits or has ended.
bool LaunchEngine(const Text& enginePath, const EngineLaunchOptions& options = {});

// Asks the engine at RpcPort for its version: only once the port is held by
// the engine's own process (so no other process ever gets the request with
// the secret), and only while that process runs. Tries again after 1 ms, each
// wait a quarter longer than the one before up to 100 ms, until the engine
// answers, its process ends, another process holds the port, or 10 s have
// passed. True when the engine answered with result.version.
bool GetEngineVersion();

// The start-up stage: launches the engine at `enginePath` with every default;
// false when it does not answer.
bool LaunchEngineStage(const Text& enginePath);

// The machine's public address as the IP-lookup page shows it, unchecked;
// the empty text when the page cannot be read or lacks the markers.
Text LookupExternalIp();

}  // namespace qinglan
