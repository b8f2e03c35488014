// Drives the archiver library mapped from memory: turns one extraction into
// the library's command text, runs it and judges the library's output text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/text.h"

namespace qinglan {

// The progress routine an extraction may be given: (state, percentage).
using ArchiverProgressRoutine = std::int32_t (*)(std::int32_t state, std::int32_t percent);

// The routine given to the latest ExtractArchive call, or null when it was
// given none. Set by every call, never cleared.
extern ArchiverProgressRoutine ArchiverProgressCallback;

inline constexpr int kArchiverOutputSize = 32768;

// The progress record the library passes to the owner-window routine. Only
// the first two fields are read here.
struct ArchiveProgressInfo {
    std::int32_t fileSize;     // bytes of the file being extracted
    std::int32_t writtenSize;  // bytes of it written so far
    char sourceName[513];
    char fill1[3];
    char destinationName[513];
    char fill2[3];
};
static_assert(offsetof(ArchiveProgressInfo, writtenSize) == 4 && offsetof(ArchiveProgressInfo, sourceName) == 8 &&
              offsetof(ArchiveProgressInfo, destinationName) == 524 && sizeof(ArchiveProgressInfo) == 1040);

// Extracts `archivePath` into `outputFolder` with the library in
// ArchiverLibrary. 2 when the library's output reports an aborted
// extraction, 1 when it reports an error, 0 otherwise. Paths and options are
// GBK texts, as the library takes them.
int ExtractArchive(std::intptr_t ownerWindow, const Text& archivePath, const Text& outputFolder,
                   const Text& password = Text(), const std::vector<Text>& fileList = {}, bool noRecursion = false,
                   int overwriteMode = 0, int answerMode = 0, bool noHide = false, bool multiThread = false,
                   ArchiverProgressRoutine progressCallback = nullptr);

// The switch text that follows the output folder in the command; every switch
// begins with a blank.
Text BuildExtractSwitches(const Text& password, const std::vector<Text>& fileList, bool noRecursion, int overwriteMode,
                          int answerMode, bool noHide, bool multiThread);

// True when a path (of the archive, of the output folder, or an entry of the
// file list) goes into the command text as it is: the library splits its
// command at blanks outside double quotes and takes the quotes away, with no
// way to escape one, so a path can hold any character but a double quote.
[[nodiscard]] bool ArchiverCommandCarries(const Text& path);

// The whole command text of one extraction.
Text BuildExtractCommand(const Text& archivePath, const Text& outputFolder, const Text& switches);

// The result that the library's output text stands for: 2 for "operation
// aborted" or "break signaled", else 1 for "error:", else 0; letter case
// does not matter. `output` is read up to its first zero byte.
int JudgeArchiverOutput(const char* output);

void SetArchiverOwnerWindow(std::intptr_t window, std::uintptr_t callback);
std::int32_t RunArchiverCommand(std::intptr_t window, const Text& command, char* output, std::uint32_t outputSize);
void KillArchiverOwnerWindow(std::intptr_t window);

// The owner-window routine the library calls with progress notices.
extern "C" std::int32_t ArchiverProc(std::intptr_t window, std::uint32_t message, std::uint32_t state,
                                     const ArchiveProgressInfo* info);

// Hands a progress notice to ArchiverProgressCallback; always 1 (go on).
std::int32_t HandleArchiverProgress(std::intptr_t window, std::uint32_t message, std::uint32_t state,
                                    const ArchiveProgressInfo* info);

// The percentage a notice stands for: written / size × 100, truncated.
std::int32_t ArchiverProgressPercent(const ArchiveProgressInfo& info);

}  // namespace qinglan
