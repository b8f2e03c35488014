// Stages whose modules are not part of the program yet: they are skipped, so
// start-up goes straight on to the next stage.
#include "app/startup/startup_stages.h"

namespace qinglan {

bool LaunchEngineStage(const Text&) { return true; }

}  // namespace qinglan
