#include "support/archive/archiver_wrapper.h"

#include <algorithm>
#include <cstring>

#include "base/ascii_case.h"
#include "base/text_ops.h"
#include "support/archive/archiver_library.h"
#include "support/archive/call_procedure.h"

namespace qinglan {

ArchiverProgressRoutine ArchiverProgressCallback = nullptr;

namespace {

const char* const kOverwriteSwitches[] = {" -aoa", " -aos", " -aou", " -aot"};
const char* const kAnswerSwitches[] = {" -y", " -n", " -a", " -s", " -q"};

std::uintptr_t Export(const char* name) { return GetInMemoryDllProc(ArchiverLibrary, name); }

bool Holds(const Text& text, const char* characters) {
    return TextView(text).find_first_of(characters) != std::string_view::npos;
}

// A path or list entry holding a double quote, or a password holding a blank,
// a tab or a quote, would change what the command says (a downloaded
// package's name could add an output folder of its own), so such an
// extraction is refused before it runs.
bool ChangesTheCommand(const Text& archivePath, const Text& outputFolder, const Text& password,
                       const std::vector<Text>& fileList) {
    if (!ArchiverCommandCarries(archivePath) || !ArchiverCommandCarries(outputFolder) || Holds(password, "\" \t"))
        return true;
    return !std::all_of(fileList.begin(), fileList.end(), ArchiverCommandCarries);
}

}  // namespace

Text BuildExtractSwitches(const Text& password, const std::vector<Text>& fileList, bool noRecursion, int overwriteMode,
                          int answerMode, bool noHide, bool multiThread) {
    Text switches;
    if (!TextView(password).empty()) switches += " -p" + Text(TextView(password));
    for (const Text& entry : fileList) switches += " -i!\"" + Text(TextView(entry)) + "\"";
    if (!noRecursion) switches += " -r";
    if (overwriteMode >= 1 && overwriteMode <= 4) switches += kOverwriteSwitches[overwriteMode - 1];
    if (answerMode >= 1 && answerMode <= 5) switches += kAnswerSwitches[answerMode - 1];
    if (!noHide) switches += " -hide";
    if (multiThread) switches += " -mmt";
    return switches;
}

bool ArchiverCommandCarries(const Text& path) { return !Holds(path, "\""); }

Text BuildExtractCommand(const Text& archivePath, const Text& outputFolder, const Text& switches) {
    return "x \"" + Text(TextView(archivePath)) + "\" -o\"" + Text(TextView(outputFolder)) + "\"" + switches;
}

int JudgeArchiverOutput(const char* output) {
    Text text(output);
    // Byte by byte: the output's names may be in any encoding.
    for (char& c : text) c = LowerAsciiChar(c);
    if (FindText(text, "operation aborted") > 0) return 2;
    if (FindText(text, "break signaled") > 0) return 2;
    if (FindText(text, "error:") > 0) return 1;
    return 0;
}

void SetArchiverOwnerWindow(std::intptr_t window, std::uintptr_t callback) {
    if (const auto address = Export("SevenZipSetOwnerWindowEx")) CallProcedure(address, window, callback);
}

std::int32_t RunArchiverCommand(std::intptr_t window, const Text& command, char* output, std::uint32_t outputSize) {
    const auto address = Export("SevenZip");
    if (!address) return -1;
    return CallProcedure(address, window, command.c_str(), output, outputSize);
}

void KillArchiverOwnerWindow(std::intptr_t window) {
    if (const auto address = Export("SevenZipKillOwnerWindowEx")) CallProcedure(address, window);
}

int ExtractArchive(std::intptr_t ownerWindow, const Text& archivePath, const Text& outputFolder, const Text& password,
                   const std::vector<Text>& fileList, bool noRecursion, int overwriteMode, int answerMode, bool noHide,
                   bool multiThread, ArchiverProgressRoutine progressCallback) {
    if (!progressCallback) noHide = true;
    ArchiverProgressCallback = progressCallback;
    const Text switches =
        BuildExtractSwitches(password, fileList, noRecursion, overwriteMode, answerMode, noHide, multiThread);
    const Text command = BuildExtractCommand(archivePath, outputFolder, switches);

    // Without a mapped library, or with one that lacks the command export,
    // nothing can be extracted: that is a failed extraction.
    if (ChangesTheCommand(archivePath, outputFolder, password, fileList) || !Export("SevenZip")) return 1;

    SetArchiverOwnerWindow(ownerWindow, reinterpret_cast<std::uintptr_t>(&ArchiverProc));
    std::vector<char> output(kArchiverOutputSize, 0);
    RunArchiverCommand(ownerWindow, command, output.data(), kArchiverOutputSize);
    KillArchiverOwnerWindow(ownerWindow);
    output.back() = 0;  // the judging reads up to a zero byte, whatever the library wrote
    return JudgeArchiverOutput(output.data());
}

std::int32_t ArchiverProgressPercent(const ArchiveProgressInfo& info) {
    // An empty file has nothing left to write: it counts as complete.
    if (info.fileSize == 0) return 100;
    const double percent = static_cast<double>(info.writtenSize) / static_cast<double>(info.fileSize) * 100.0;
    // Kept inside the integer range, where the truncation is defined.
    return static_cast<std::int32_t>(std::clamp(percent, -2147483648.0, 2147483647.0));
}

std::int32_t HandleArchiverProgress(std::intptr_t, std::uint32_t, std::uint32_t state,
                                    const ArchiveProgressInfo* info) {
    if (!ArchiverProgressCallback) return 1;
    std::int32_t percent = 0;
    if (state != 2 && info) {
        ArchiveProgressInfo fields{};
        std::memcpy(&fields, info, offsetof(ArchiveProgressInfo, sourceName));
        percent = ArchiverProgressPercent(fields);
    }
    ArchiverProgressCallback(static_cast<std::int32_t>(state), percent);
    return 1;
}

extern "C" std::int32_t ArchiverProc(std::intptr_t window, std::uint32_t message, std::uint32_t state,
                                     const ArchiveProgressInfo* info) {
    return HandleArchiverProgress(window, message, state, info);
}

}  // namespace qinglan
