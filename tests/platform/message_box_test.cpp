// Message boxes as the user sees them, in Qt's offscreen platform: the
// buttons speak the program's language.
#include "platform/runtime/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <vector>

#include "base/gbk.h"

namespace qinglan::platform {
namespace {

// Each case gives the box's type flags, the button texts expected, the text of the button to press
// and the answer that press must return.
TEST(MessageBox, ButtonsReadInChineseAndGiveTheAnswer) {
    struct Case {
        int type;
        std::vector<QString> buttons;
        QString pressed;
        int answer;
    };
    const Case cases[] = {
        {kMessageBoxOk, {QString::fromUtf8("确定")}, QString::fromUtf8("确定"), kMessageBoxAnswerOk},
        {kMessageBoxIconInformation, {QString::fromUtf8("确定")}, QString::fromUtf8("确定"), kMessageBoxAnswerOk},
        {kMessageBoxYesNo,
         {QString::fromUtf8("是"), QString::fromUtf8("否")},
         QString::fromUtf8("否"),
         kMessageBoxAnswerNo},
        {kMessageBoxYesNo | kMessageBoxIconInformation,
         {QString::fromUtf8("是"), QString::fromUtf8("否")},
         QString::fromUtf8("是"),
         kMessageBoxAnswerYes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<QString> seen;
        // The zero-delay timer fires only when an event loop runs; here that is the loop the modal
        // box runs while ShowMessageBox blocks. It records every button's text, then clicks the
        // one matching the case.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed assertion here only returns from the lambda, so no button is clicked.
            ASSERT_NE(box, nullptr);
            for (QAbstractButton* button : box->buttons()) seen.push_back(button->text());
            for (QAbstractButton* button : box->buttons())
                if (button->text() == c.pressed) button->click();
        });
        EXPECT_EQ(ShowMessageBox(Gbk("安装已完成是否删除安装包？"), c.type, Gbk("提示")), c.answer);
        // Both lists are sorted, so the order of the buttons on the box is not checked.
        std::sort(seen.begin(), seen.end());
        std::vector<QString> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(seen, expected);
    }
}

}  // namespace
}  // namespace qinglan::platform
