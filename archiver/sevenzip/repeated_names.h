// Names that come twice in a 7z archive. Extracted one after the other, the
// later entry of a path replaces the earlier one (or is skipped, when
// existing files are kept); the threads write entries in no set order, so
// the entries that would not stay are left out instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/checked_array.h"
#include "sevenzip/header.h"

namespace archiver {

// Compares two entry names by the steps SplitEntryName makes of them ("/" and
// "\" separate, empty and "." steps do not count): "a//b" and "a\b" are the
// same place.
int CompareEntryPlaces(std::string_view a, std::string_view b);
std::uint64_t HashEntryPlace(std::string_view name);

// Marks, of the files of one place, every one but the last (`keepFirst`
// false: extracted one after the other, the last replaces the others) or
// every one but the first (`keepFirst`: the first is there when the others
// come, and they are skipped). `repeated` tells whether any place comes
// twice. False when the memory for it could not be had.
[[nodiscard]] bool FindSupersededFiles(const SevenZipArchive& archive, bool keepFirst, CheckedArray<bool>& superseded,
                                       bool& repeated);

}  // namespace archiver
