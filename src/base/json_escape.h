// Putting a text into a JSON (or script) string literal, so that whatever it
// holds stays content: it can never end the string or add text of its own.
#pragma once

#include <string_view>

#include "base/text.h"

namespace qinglan {

struct JsonStringStyle {
    // Apostrophes as "\'" too, for a literal between apostrophes in a script
    // statement (no longer JSON).
    bool escapeApostrophes = false;
};

// The text as the inside of a string literal: `"` and `\` escaped, control
// characters as \b \f \n \r \t or \u00XX. Double-byte characters pass as
// they are: their trail bytes are never taken for a quote or a backslash.
Text JsonStringContent(std::string_view text, JsonStringStyle style = {});

}  // namespace qinglan
