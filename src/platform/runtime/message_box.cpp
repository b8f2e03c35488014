/*
 * Shows a message box for a numeric type. When a test hook is set, the hook answers in the box's
 * place. Otherwise the box is built and run on the UI thread while the caller waits, and the Qt
 * button pressed is mapped to the program's answer codes.
 */
#include "platform/runtime/message_box.h"

#include <QMessageBox>
#include <QPushButton>

#include "base/gbk.h"
#include "platform/runtime/modal_dialog.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {

int ShowMessageBox(const Text& text, int type, const std::optional<Text>& title) {
    const Text shownTitle = title ? *title : Gbk("信息：");
    if (TestHooks().messageBox) return TestHooks().messageBox(text, shownTitle, type);
    return CallOnUiThread([&] {
        QMessageBox box;
        box.setWindowTitle(QString::fromStdString(GbkToUtf8(shownTitle)));
        box.setTextFormat(Qt::PlainText);
        box.setText(QString::fromStdString(GbkToUtf8(text)));
        // The high nibble picks the icon and the low nibble the buttons: type 68 (0x44) gives 64,
        // the information icon, and 4, Yes and No.
        box.setIcon((type & 0xF0) == kMessageBoxIconInformation ? QMessageBox::Information : QMessageBox::NoIcon);
        // The buttons speak the program's language, whatever Qt's own is.
        const bool yesNo = (type & 0x0F) == kMessageBoxYesNo;
        if (yesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.button(QMessageBox::Yes)->setText(QString::fromUtf8("是"));
            box.button(QMessageBox::No)->setText(QString::fromUtf8("否"));
        } else {
            box.setStandardButtons(QMessageBox::Ok);
            box.button(QMessageBox::Ok)->setText(QString::fromUtf8("确定"));
        }
        // Task-modal: nothing else of the program can be used while it shows.
        const int answer = ExecModalDialog(box);
        // With the single button, the answer is Ok whatever exec returned.
        if (!yesNo) return kMessageBoxAnswerOk;
        return answer == QMessageBox::Yes ? kMessageBoxAnswerYes : kMessageBoxAnswerNo;
    });
}

}  // namespace qinglan::platform
