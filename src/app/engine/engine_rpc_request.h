// One request to the engine's JSON-RPC interface on the loopback address.
#pragma once

#include "base/text.h"

namespace qinglan {

// "http://127.0.0.1:" + RpcPort + "/jsonrpc?tm=" + a fresh 13-digit time stamp.
Text EngineRpcUrl();

// POSTs the body (GBK, sent in UTF-8) and returns the reply bytes as text up
// to the first zero byte, unconverted; empty when the engine did not answer.
Text PostToEngine(const Text& body);

// A port text as a number; 0 when it is none from 1 to 65535.
int PortNumber(const Text& port);

}  // namespace qinglan
