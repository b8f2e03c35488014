// The library's three exports. The program maps this library from memory and
// calls them by name:
//   SevenZipSetOwnerWindowEx(window, routine)  the routine that gets progress notices
//   SevenZip(window, command, output, size)     runs one command to its end
//   SevenZipKillOwnerWindowEx(window)           forgets the routine again
// Nothing leaves these functions by an exception: the library is built
// without them.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/code_page.h"
#include "exports/command.h"
#include "exports/progress_notices.h"
#include "extraction/extraction.h"
#include "extraction/run_extraction.h"
#include "output/output_folder.h"
#include "parallel/threads.h"

#define ARCHIVER_EXPORT extern "C" __attribute__((visibility("default")))

namespace archiver {
namespace {

std::intptr_t ownerWindow = 0;
NoticeRoutine ownerRoutine = nullptr;
std::atomic<int> running{0};

// The caller's buffer gets the text in the program's code page, cut to fit
// and always zero-terminated.
void WriteOutput(char* output, std::uint32_t size, const std::string& utf8) {
    if (!output || size == 0) return;
    const std::string text = Utf8ToGbk(utf8);
    const size_t length = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(output, text.data(), length);
    output[length] = 0;
}

int RunCommand(std::intptr_t window, const std::string& text, char* output, std::uint32_t size) {
    ExtractCommand command;
    std::string problem;
    if (!ParseExtractCommand(text, command, problem)) {
        WriteOutput(output, size, "Error: " + problem + "\n");
        return 1;
    }
    OutputFolder folder;
    if (!folder.Open(command.outputFolder, problem)) {
        WriteOutput(output, size, "Error: " + problem + "\n");
        return 1;
    }
    const int threads = command.threads == 0 ? UsableCores() : command.threads;
    Extraction extraction(command, folder, threads);
    ProgressReporter reporter(extraction, window, ownerRoutine, !command.hide);
    reporter.Begin();
    {
        BackgroundThread worker([&] { RunExtraction(extraction); });
        // The calling thread keeps the dialog alive and the program's timers
        // ticking while it waits.
        const int step = reporter.Watched() ? 15 : 250;
        while (!worker.WaitFor(step)) reporter.Tick();
    }
    reporter.Tick();
    reporter.End();
    WriteOutput(output, size, extraction.Report());
    if (extraction.Stopped()) return 2;
    return extraction.ErrorCount() ? 1 : 0;
}

}  // namespace
}  // namespace archiver

ARCHIVER_EXPORT std::int32_t SevenZipSetOwnerWindowEx(std::intptr_t window, archiver::NoticeRoutine routine) {
    archiver::ownerWindow = window;
    archiver::ownerRoutine = routine;
    return 1;
}

ARCHIVER_EXPORT std::int32_t SevenZipKillOwnerWindowEx(std::intptr_t window) {
    if (archiver::ownerWindow != window) return 0;
    archiver::ownerWindow = 0;
    archiver::ownerRoutine = nullptr;
    return 1;
}

ARCHIVER_EXPORT std::int32_t SevenZip(std::intptr_t window, const char* command, char* output, std::uint32_t size) {
    if (output && size) output[0] = 0;
    if (!command) {
        archiver::WriteOutput(output, size, "Error: no command\n");
        return 1;
    }
    // The dialog lets the program's events run, and one of them could start
    // another command: one runs at a time.
    if (archiver::running.exchange(1)) {
        archiver::WriteOutput(output, size, "Error: another command is running\n");
        return 1;
    }
    const int result = archiver::RunCommand(window, command, output, size);
    archiver::running = 0;
    return result;
}
