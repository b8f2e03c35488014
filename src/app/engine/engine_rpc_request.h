// One request to the engine's JSON-RPC interface on the loopback address.
#pragma once

#include "base/text.h"

namespace qinglan {

// "http://127.0.0.1:" + RpcPort + "/jsonrpc?tm=" + a fresh 13-digit time stamp.
Text EngineRpcUrl();

// POSTs the body (GBK, sent in UTF-8) and returns the reply bytes as text up
// to the first zero byte, unconverted; empty when the engine did not answer.
// Every body carries the secret, so the request goes only to the engine that
// this program started, and only while it runs: nothing is sent once it has
// ended, and nothing on a connection whose far end is not the engine's own
// (asked for that very connection, after it is made and before the request
// goes out). Whoever else holds the port gets nothing and answers nothing.
Text PostToEngine(const Text& body);

// A port text as a number; 0 when it is none from 1 to 65535.
int PortNumber(const Text& port);

}  // namespace qinglan
