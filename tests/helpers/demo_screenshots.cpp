#include "helpers/demo_screenshots.h"

#include <cstdlib>

#include "helpers/engine_test_support.h"

namespace qinglan::testing {

int RunDemoScreenshotScript(const std::string& script, const std::string& output) {
    HoldProgramPortsLock();
    const std::string source = QINGLAN_SOURCE_DIR, binary = QINGLAN_BINARY_DIR;
    // Ended, with all it started, well before the test's own time runs out:
    // a program left behind would keep the fixed ports from the next test.
    const std::string command = "QINGLAN_DEMO_FILES=" + binary + "/demo-files timeout 240 " + source +
                                "/scripts/demo/with-services.sh " + source + "/scripts/" + script + " " + binary +
                                "/qinglan-demo " + output + " >/dev/null";
    return std::system(command.c_str());
}

}  // namespace qinglan::testing
