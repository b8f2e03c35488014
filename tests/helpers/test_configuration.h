// The tests' stand-in for the configuration a build carries: the embedded
// configuration text, the endpoint table and the timers' periods can be set
// per test, so a test points the program at services it runs itself on the
// loopback address and shortens the periods it would otherwise wait out.
#pragma once

#include <string>

#include "base/text.h"

namespace qinglan::testing {

void SetConfigurationText(const Text& gbkText);
void SetEndpoint(const std::string& name, const std::string& address);
void ClearEndpoints();
// The period the build carries for the timer of that name (UTF-8), in place
// of the program's own; cleared by ClearTimerPeriods.
void SetTimerPeriod(const std::string& timer, int milliseconds);
void ClearTimerPeriods();

}  // namespace qinglan::testing
