// Putting values into the engine's request bodies. A value comes from outside
// (an address or file name that a provider's reply decided), so it goes in as
// JSON string content and can never end its string or add members of its own.
#pragma once

#include <utility>
#include <vector>

#include "base/text.h"

namespace qinglan {

// The text as the inside of a JSON string: `"` and `\` escaped, control
// characters as \b \f \n \r \t or \u00XX. Double-byte characters pass as
// they are: their trail bytes are never taken for a quote or a backslash.
Text JsonStringText(const Text& text);

// The template with its placeholder words replaced by their values, in one
// pass from the start: a value put in is never searched again, so a value that
// holds a placeholder word reaches the engine as it is. Every occurrence of a
// word is replaced; matching is exact and never inside a double-byte character.
Text FillPlaceholders(const Text& templateText, const std::vector<std::pair<Text, Text>>& values);

}  // namespace qinglan
