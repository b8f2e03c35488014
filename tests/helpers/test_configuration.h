// The tests' stand-in for the configuration a build carries: the embedded
// configuration text and the endpoint table can be set per test, so a test
// points the program at services it runs itself on the loopback address.
#pragma once

#include <string>

#include "base/text.h"

namespace qinglan::testing {

void SetConfigurationText(const Text& gbkText);
void SetEndpoint(const std::string& name, const std::string& address);
void ClearEndpoints();

}  // namespace qinglan::testing
