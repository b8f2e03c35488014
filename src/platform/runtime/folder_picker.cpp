/*
 * Shows Qt's folder dialog from any thread and works out where it opens. PickFolder gives way to a
 * test hook when one is set; otherwise it runs the dialog on the UI thread through CallOnUiThread,
 * turning GBK texts into UTF-8 for Qt and the answer back into GBK. PickerStartFolder climbs from
 * an absolute path to its nearest existing folder.
 */
#include "platform/runtime/folder_picker.h"

#include <QDir>
#include <QFileDialog>

#include <filesystem>
#include <system_error>

#include "base/gbk.h"
#include "platform/files.h"
#include "platform/runtime/modal_dialog.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {

Text PickFolder(const Text& title, const Text& startFolder) {
    if (TestHooks().pickFolder) return TestHooks().pickFolder(title, startFolder);
    return CallOnUiThread([&] {
        QFileDialog dialog(nullptr, QString::fromStdString(GbkToUtf8(title)),
                           QString::fromStdString(GbkToUtf8(PickerStartFolder(startFolder))));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        // A rejected dialog and an accepted one with nothing selected both give the empty text,
        // the same answer as a cancel.
        if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return Text();
        const QString folder = dialog.selectedFiles().constFirst();
        if (folder.isEmpty()) return Text();
        return Utf8ToGbk(QDir::cleanPath(folder).toStdString());
    });
}

Text PickerStartFolder(const Text& folder) {
    namespace fs = std::filesystem;
    const std::string_view text = TextView(folder);
    if (text.empty() || text.front() != '/') return Utf8ToGbk(QDir::homePath().toStdString());
    std::error_code error;
    fs::path path = GbkPath(folder).lexically_normal();
    while (!fs::is_directory(path, error) && path.has_relative_path()) path = path.parent_path();
    return Utf8ToGbk(path.string());
}

}  // namespace qinglan::platform
