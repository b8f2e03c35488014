// The whole start-up, run once on the worker thread while LoadingWindow is open.
#pragma once

#include "base/text.h"

namespace qinglan {

// A value of the embedded configuration text: what stands between the first
// "key<" and the next ">key"; the empty text when either is missing.
Text ConfigurationValue(const Text& configuration, const char* keyUtf8);

void ReadConfiguration();

}  // namespace qinglan
