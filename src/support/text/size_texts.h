// Numbers from the file system, the engine and the clock as the texts and
// counts the program shows or sends. None of these routines keeps state.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/text.h"

namespace qinglan {

// A local calendar date-time with whole seconds, as the clock shows it; it
// carries no time zone.
using LocalTime = std::chrono::local_seconds;

// The clock's current local time.
LocalTime CurrentLocalTime();

// A byte count as a size text with two decimals at most: "0Byte", "1023Byte",
// "1.5KB", "4.77MB", ... "PB"; "MaxSize" from 2^60 bytes on.
Text FormatByteSize(double bytes);

// The size of a file as stored on disk (its length, or less for a sparse
// file); 0 when the file is missing or cannot be read.
std::int64_t FileSizeOnDisk(const Text& path);

// Used, free and total megabytes of the file system that holds `folder` (or its
// nearest existing parent). "Used" is the total less what the caller may use;
// "free" is all free space. Returns whether the system could be asked; on
// failure all three outputs are 0.
bool GetDiskSpaceMb(const Text& folder, std::int64_t& usedMb, std::int64_t& freeMb, std::int64_t& totalMb);

// Seconds from the local clock reading 1970-01-01 08:00:00 to `time` (both
// local readings, no zone conversion), followed by the three-digit millisecond
// field ("000": times hold whole seconds). With `tenDigits` only the first ten
// characters of the seconds; with `padToTen` the seconds are zero-padded to ten.
// Where the clock runs at UTC+8 this is the Unix time.
Text UnixTimestampText(std::optional<LocalTime> time = std::nullopt, bool tenDigits = false, bool padToTen = false);

// "0" repeated up to `width` bytes in front of the text; a text at least that
// long comes back unchanged.
Text PadLeftWithZeros(const Text& text, long long width);

}  // namespace qinglan
