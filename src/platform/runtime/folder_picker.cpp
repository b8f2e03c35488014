#include "platform/runtime/folder_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "base/gbk.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {

Text PickFolder(const Text& title) {
    if (TestHooks().pickFolder) return TestHooks().pickFolder(title);
    return CallOnUiThread([&] {
        const QString folder =
            QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(GbkToUtf8(title)),
                                              QString(), QFileDialog::ShowDirsOnly);
        if (folder.isEmpty()) return Text();
        return Utf8ToGbk(QDir::cleanPath(folder).toStdString());
    });
}

}  // namespace qinglan::platform
