// How long the library takes to stop once the user cancels: the library
// extracts with its progress dialog shown (as in the installation), the
// dialog's cancel button is pressed after a while, and the time from the
// press to ExtractArchive's return is measured.
#pragma once

#include <filesystem>

namespace bench {

// In this process (which must have no QApplication yet): the milliseconds
// from the press, `afterMilliseconds` after the start, to the return; -1
// when the extraction ended before the press or was not cancelled.
double MeasureCancelLatency(const std::filesystem::path& archive, const std::filesystem::path& out,
                            int afterMilliseconds);

}  // namespace bench
