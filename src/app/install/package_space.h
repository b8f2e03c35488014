// The space test of an installation: the package's size in megabytes as a
// text with two decimals, compared with the whole free megabytes of the
// install folder's file system.
#pragma once

#include <cstdint>

#include "base/text.h"

namespace qinglan {

// The size in megabytes (1048576 bytes), taken to two decimals with halves
// away from zero and written with exactly two decimals ("1534.20", "0.00").
Text PackageSizeText(std::int64_t bytes);

// True when `freeMb` is at least the size the text reads as (within 1e-7):
// 1534 MB free do not hold "1534.20", 1534 MB free hold "1534.00".
bool HasSpaceFor(std::int64_t freeMb, const Text& sizeText);

// The information panel's text when the space is too small: both sizes as
// size texts, the package's read back from its text in single precision.
Text NoSpaceMessage(const Text& sizeText, std::int64_t freeMb);

}  // namespace qinglan
