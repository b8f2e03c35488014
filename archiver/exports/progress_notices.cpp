/*
 * Reports an extraction's progress to the host dialog and to the owner's notice routine. Begin
 * opens the dialog when asked and sends the begin notice. Tick is called repeatedly to run host
 * events and update the dialog, and it sends a progress notice only when the done count moved. End
 * sends the end notice and closes the dialog. A cancel in the dialog, or a zero return from the
 * routine, cancels the extraction.
 */
#include "exports/progress_notices.h"

#include <cstring>

#include "archiver_host.h"
#include "common/code_page.h"

namespace archiver {
namespace {

void CopyName(char (&field)[513], const std::string& utf8) {
    const std::string gbk = Utf8ToGbk(utf8);
    size_t length = 0;
    // Cut on a character boundary: a GBK lead byte takes its trail byte along.
    for (size_t i = 0; i < gbk.size();) {
        // Example: with 511 bytes kept and a two-byte character next, 513 exceeds 512, so that
        // character is left out and the field holds 511 bytes.
        const size_t step = static_cast<unsigned char>(gbk[i]) >= 0x80 ? 2 : 1;
        if (i + step > sizeof field - 1) break;
        i += step;
        length = i;
    }
    std::memcpy(field, gbk.data(), length);
    field[length] = 0;
}

}  // namespace

ProgressReporter::ProgressReporter(Extraction& extraction, std::intptr_t owner, NoticeRoutine notice, bool showDialog)
    : extraction_(extraction), owner_(owner), notice_(notice), showDialog_(showDialog) {}

ProgressReporter::~ProgressReporter() { ArchiverHostDestroyDialog(dialog_); }

void ProgressReporter::Begin() {
    if (showDialog_) {
        dialog_ = ArchiverHostCreateDialog(owner_, "Extracting");
        ArchiverHostRunPendingEvents();
        if (dialog_ && ArchiverHostCancelPressed(dialog_)) extraction_.Cancel();
    }
    CopyName(record_.sourceName, extraction_.command.archive);
    Notify(kNoticeBegin);
}

void ProgressReporter::Tick() {
    const std::uint64_t done = extraction_.done.load();
    const std::uint64_t total = extraction_.total.load();
    if (dialog_) {
        ArchiverHostRunPendingEvents();
        // Done is capped at total, so the percentage stays within 0–100; a total of zero shows 0.
        const int percent = total ? static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total) : 0;
        ArchiverHostSetDialogProgress(dialog_, percent, extraction_.CurrentItem().c_str());
        if (ArchiverHostCancelPressed(dialog_)) extraction_.Cancel();
    }
    // A progress notice is sent only when the done count changed since the last one.
    if (done != lastDone_) {
        lastDone_ = done;
        Notify(kNoticeProgress);
    }
}

void ProgressReporter::End() {
    Notify(kNoticeEnd);
    ArchiverHostDestroyDialog(dialog_);
    dialog_ = nullptr;
}

void ProgressReporter::Notify(std::uint32_t state) {
    if (!notice_) return;
    std::uint64_t done = extraction_.done.load(), total = extraction_.total.load();
    if (done > total) done = total;
    // Both values are halved together until total fits a signed 32-bit field, which keeps their
    // ratio roughly. For example, a total of 0x180000000 is halved twice to 0x60000000.
    while (total > 0x7FFFFFFF) {
        total >>= 1;
        done >>= 1;
    }
    record_.fileSize = static_cast<std::int32_t>(total);
    record_.writtenSize = static_cast<std::int32_t>(done);
    const std::string item = extraction_.CurrentItem();
    CopyName(record_.destinationName,
             item.empty() ? extraction_.command.outputFolder : extraction_.command.outputFolder + "/" + item);
    if (notice_(owner_, kProgressMessage, state, &record_) == 0) extraction_.Cancel();
}

}  // namespace archiver
