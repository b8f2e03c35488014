// Names that come twice in a 7z archive. Extracted one after the other, the
// later entry of a path replaces the earlier one; the threads write entries
// in no set order, so the earlier ones are left out instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "checked_array.h"
#include "sevenzip_header.h"

namespace archiver {

// Compares two entry names by the steps SplitEntryName makes of them ("/" and
// "\" separate, empty and "." steps do not count): "a//b" and "a\b" are the
// same place.
int CompareEntryPlaces(std::string_view a, std::string_view b);
std::uint64_t HashEntryPlace(std::string_view name);

// Marks every file that a later file of the same place replaces. False when
// the memory for it could not be had.
[[nodiscard]] bool FindSupersededFiles(const SevenZipArchive& archive, CheckedArray<bool>& superseded);

}  // namespace archiver
