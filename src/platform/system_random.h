// Bytes from the system's random source, for secrets that nobody may guess.
#pragma once

#include <cstddef>

#include "base/text.h"

namespace qinglan::platform {

// `count` bytes from the kernel's random source (getrandom); empty when the
// source cannot give them.
ByteArray SystemRandomBytes(size_t count);

}  // namespace qinglan::platform
