// The requests through which the program drives the download engine. Each is
// one synchronous POST to the engine's JSON-RPC interface (port RpcPort,
// secret RpcSecret of EngineRpcClient). None reports a failure: an engine that
// does not answer gives the empty id or the empty status.
#pragma once

#include "app/engine/rpc_bodies.h"
#include "app/engine/task_status.h"
#include "base/text.h"

namespace qinglan {

// Adds the download of `url`; the new task's id, or the empty text.
Text AddUri(const Text& url, const AddUriOptions& options = {});

// The state of the task. Lets waiting window messages run once first. When
// the task has a follower (the engine names one in followedBy), `taskId`
// becomes the follower's id and its state is given; a follower's follower is
// not followed.
TaskStatus TellStatus(Text& taskId);

// Removes the task (its follower, when it has one; `taskId` is updated as by
// TellStatus) and then its result.
void RemoveTask(Text& taskId);

// Asks the engine to end.
void ShutdownEngine();

}  // namespace qinglan
