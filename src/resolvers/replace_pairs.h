// Several replacements in a row, with the window runtime's replacement rules.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "base/text.h"

namespace qinglan {

// Replaces the first text of each pair by its second, pair after pair, each in
// the result of the one before. The same rules serve every pair: at most
// `count` occurrences (all when left out), searched from the byte position
// `start` (0 or 1: the beginning), ASCII letters matched without regard to
// case unless `caseSensitive`; a double-byte character is never split. A pair
// whose first text is empty changes nothing; an empty second text deletes.
Text ReplacePairs(const Text& text, std::optional<long long> count, long long start, bool caseSensitive,
                  const std::vector<std::pair<Text, Text>>& pairs);

}  // namespace qinglan
