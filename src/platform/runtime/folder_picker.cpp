#include "platform/runtime/folder_picker.h"

#include <QDir>
#include <QFileDialog>

#include "base/gbk.h"
#include "platform/runtime/modal_dialog.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {

Text PickFolder(const Text& title) {
    if (TestHooks().pickFolder) return TestHooks().pickFolder(title);
    return CallOnUiThread([&] {
        QFileDialog dialog(nullptr, QString::fromStdString(GbkToUtf8(title)));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        if (ExecModalDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return Text();
        const QString folder = dialog.selectedFiles().constFirst();
        if (folder.isEmpty()) return Text();
        return Utf8ToGbk(QDir::cleanPath(folder).toStdString());
    });
}

}  // namespace qinglan::platform
