// Cutting a text into pieces at a separator, and joining pieces again.
#pragma once

#include <string_view>
#include <vector>

#include "base/text.h"

namespace qinglan {

// The pieces between the separators, found as FindText finds them (never
// inside a double-byte character; with `ignoreCase`, ASCII letters folded).
// Empty pieces between two separators are kept, a trailing empty piece is
// dropped, and the empty text has no pieces. An empty separator leaves the
// text whole.
std::vector<Text> Split(std::string_view text, std::string_view separator, bool ignoreCase = false);

// The items with the separator between each two.
Text JoinWith(const std::vector<Text>& items, std::string_view separator);

}  // namespace qinglan
