// Qt's standard dialogs speak the program's language once Qt's translations
// are loaded: the folder picker's labels and buttons, and the cancel button
// of the archiver's progress dialog.
#include "platform/runtime/qt_translations.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "platform/runtime/archiver_host.h"

namespace qinglan::platform {
namespace {

QStringList ButtonTexts(const QWidget& window) {
    QStringList texts;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) texts << button->text();
    return texts;
}

TEST(QtTranslations, QtsDialogsSpeakChinese) {
    ASSERT_TRUE(LoadQtTranslations());

    // Qt's own folder dialog, as the picker shows it where the desktop has none.
    QFileDialog picker(nullptr, QString::fromUtf8("选择下载目录"));
    picker.setOption(QFileDialog::DontUseNativeDialog);
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    const QStringList pickerButtons = ButtonTexts(picker);
    EXPECT_TRUE(pickerButtons.contains(QString::fromUtf8("取消"))) << pickerButtons.join('|').toStdString();
    EXPECT_FALSE(pickerButtons.contains(QStringLiteral("Cancel")));
    EXPECT_FALSE(pickerButtons.contains(QStringLiteral("&Choose")));
    QStringList labels;
    for (const QLabel* label : picker.findChildren<QLabel*>()) labels << label->text();
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:"))) << labels.join('|').toStdString();

    void* dialog = ArchiverHostCreateDialog(0, "Extracting");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(ButtonTexts(*static_cast<QWidget*>(dialog)), QStringList{QString::fromUtf8("取消")});
    ArchiverHostDestroyDialog(dialog);
}

}  // namespace
}  // namespace qinglan::platform
