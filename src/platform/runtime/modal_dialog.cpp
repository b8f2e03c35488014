#include "platform/runtime/modal_dialog.h"

#include <QApplication>
#include <QDialog>
#include <QWindow>

namespace qinglan::platform {

int ExecModalDialog(QDialog& dialog) {
    dialog.setWindowModality(Qt::ApplicationModal);
    // The window system keeps the dialog above the window it speaks for; that
    // window may go meanwhile (a transient parent is only watched, never owned).
    const QWidget* over = QApplication::activeWindow();
    if (over && over != &dialog && over->windowHandle()) {
        dialog.winId();  // the dialog's own window, for the window system to place
        if (QWindow* own = dialog.windowHandle()) own->setTransientParent(over->windowHandle());
    }
    return dialog.exec();
}

}  // namespace qinglan::platform
