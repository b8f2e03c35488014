// The download engine's process: started directly (no shell), watched, and
// reaped when it ends, so the program can tell whether it still runs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/loopback_ports.h"

namespace qinglan {

// Starts the program at `path` (GBK; used as given, PATH is not searched) with
// `arguments`, each one argument of the program, however many blanks it
// holds, and `environment` ("NAME=value", UTF-8) in place of the program's own
// values of those names. Hidden: its input and output are /dev/null; shown: it
// writes to the program's own output. It inherits no open file or socket of
// the program. The process becomes the engine's, in place of an earlier one,
// and ends with the program: the first start registers a routine of the
// program's end that stops it (StopEngineProcess) and starts no engine after
// that. False when it could not be started, or the program's end has come.
bool StartEngineProcess(const Text& path, const std::vector<Text>& arguments, bool show,
                        const std::vector<std::string>& environment = {});

// Whether the engine's process started last is still running.
bool EngineProcessRunning();

// Waits up to `timeout` for that process to end; true when it has ended (or
// none was started).
bool WaitForEngineProcessEnd(std::chrono::milliseconds timeout);

// Its process id, 0 when none was started.
long EngineProcessId();

// Whether the far end of this program's loopback connection is the engine's:
// its process still runs and holds that very connection (it has accepted it,
// or its own listener has it waiting). The process cannot end and its id pass
// to another process while this looks.
bool EngineHoldsConnection(const platform::LoopbackConnection& connection);

// For tests that stand in for the engine inside their own process: the
// engine's process becomes the program's own, asked as the engine is. It is
// never signalled; StopEngineProcess only counts it as ended.
void StandInForEngineProcess();

// Ends the engine's process if it still runs: asks it to stop (SIGTERM), so it
// keeps the state of its downloads, waits up to 1.5 s (it takes about one),
// then kills it and waits briefly again. True when it has ended (or none was
// started).
bool StopEngineProcess();

}  // namespace qinglan
