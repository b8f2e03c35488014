/*
 * Control reads and changes one widget through calls that may come from any thread. Each method
 * does its work on the UI thread through RunOnUiThread or CallOnUiThread, converting the program's
 * GBK texts to and from Qt strings via UTF-8. The widget's kind, found by qobject_cast, decides
 * which property a call touches. A call that does not fit the kind, or a null widget_, does
 * nothing or gives a neutral value: empty text, false, 0 or -1.
 */
#include "platform/runtime/control.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStackedWidget>

#include "base/gbk.h"
#include "platform/runtime/scrolling_label.h"
#include "platform/runtime/skinned_window.h"
#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

QString ToQString(const Text& gbk) { return QString::fromStdString(GbkToUtf8(gbk)); }
Text FromQString(const QString& s) { return Utf8ToGbk(s.toStdString()); }

}  // namespace

// Labels, scrolling labels, buttons, and single- and multi-line boxes give their text; any other
// widget, such as a window, gives its title.
Text Control::GetText() const {
    return CallOnUiThread([&]() -> Text {
        QWidget* w = widget_.data();
        if (!w) return {};
        if (auto* label = qobject_cast<QLabel*>(w)) return FromQString(label->text());
        // Before the multi-line box that it is made of.
        if (auto* label = qobject_cast<ScrollingLabel*>(w)) return FromQString(label->Text());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQString(button->text());
        if (auto* line = qobject_cast<QLineEdit*>(w)) return FromQString(line->text());
        // A multi-line box gives its line breaks back as CR LF, as they are written.
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w))
            return FromQString(edit->toPlainText().replace(QChar(u'\n'), QStringLiteral("\r\n")));
        return FromQString(w->windowTitle());
    });
}

// Tests the kinds in the same order as GetText, so a text set here is read back from the same
// property.
void Control::SetText(const Text& text) {
    RunOnUiThread([&] {
        QWidget* w = widget_.data();
        if (!w) return;
        const QString value = ToQString(text);
        if (auto* label = qobject_cast<QLabel*>(w)) {
            label->setText(value);
        } else if (auto* scrolling = qobject_cast<ScrollingLabel*>(w)) {  // before the multi-line box
            scrolling->SetText(value);
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            button->setText(value);
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setText(value);
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            edit->setPlainText(value);
        } else {
            w->setWindowTitle(value);
        }
    });
}

// Only multi-line and single-line boxes take appended text, always at the end whatever the cursor
// was; other kinds ignore the call.
void Control::AppendText(const Text& text) {
    RunOnUiThread([&] {
        QWidget* w = widget_.data();
        // A scrolling label is made of a multi-line box, so without this return the cast below
        // would append to it.
        if (qobject_cast<ScrollingLabel*>(w)) return;
        if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
            edit->moveCursor(QTextCursor::End);
            edit->insertPlainText(ToQString(text));
        } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
            line->setText(line->text() + ToQString(text));
        }
    });
}

bool Control::IsVisible() const {
    // The design state, not whether an ancestor happens to be shown.
    return CallOnUiThread([&] { return widget_ && !widget_->isHidden(); });
}

void Control::SetVisible(bool visible) {
    RunOnUiThread([&] {
        if (widget_) widget_->setVisible(visible);
    });
}

// isEnabled is also false when an ancestor is disabled, unlike the design state IsVisible reports.
bool Control::IsEnabled() const {
    return CallOnUiThread([&] { return widget_ && widget_->isEnabled(); });
}

void Control::SetEnabled(bool enabled) {
    RunOnUiThread([&] {
        if (widget_) widget_->setEnabled(enabled);
    });
}

// Any button kind answers; one that cannot be checked reads false.
bool Control::IsChecked() const {
    return CallOnUiThread([&] {
        auto* box = qobject_cast<QAbstractButton*>(widget_.data());
        return box && box->isChecked();
    });
}

void Control::SetChecked(bool checked) {
    RunOnUiThread([&] {
        if (auto* box = qobject_cast<QAbstractButton*>(widget_.data())) box->setChecked(checked);
    });
}

int Control::Position() const {
    return CallOnUiThread([&] {
        auto* bar = qobject_cast<QProgressBar*>(widget_.data());
        return bar ? bar->value() : 0;
    });
}

void Control::SetPosition(int position) {
    RunOnUiThread([&] {
        if (auto* bar = qobject_cast<QProgressBar*>(widget_.data())) bar->setValue(position);
    });
}

int Control::CurrentPage() const {
    return CallOnUiThread([&] {
        auto* pages = qobject_cast<QStackedWidget*>(widget_.data());
        // -1 when the widget is not a page stack, and also for a stack with no pages.
        return pages ? pages->currentIndex() : -1;
    });
}

void Control::SetCurrentPage(int page) {
    RunOnUiThread([&] {
        if (auto* pages = qobject_cast<QStackedWidget*>(widget_.data())) pages->setCurrentIndex(page);
    });
}

void Control::SetPicture(const ByteArray& image) {
    RunOnUiThread([&] {
        QPixmap picture;
        // Empty or undecodable data leaves the pixmap null, so the panel or label is handed an
        // empty picture.
        if (!image.empty()) picture.loadFromData(image.data(), static_cast<uint>(image.size()));
        if (auto* skin = qobject_cast<SkinnedPanel*>(widget_.data())) {
            skin->SetPicture(picture);
        } else if (auto* label = qobject_cast<QLabel*>(widget_.data())) {
            label->setPixmap(picture);
        }
    });
}

// Qt's position of the widget within its parent, or 0 when widget_ is null.
int Control::Left() const {
    return CallOnUiThread([&] { return widget_ ? widget_->x() : 0; });
}

int Control::Top() const {
    return CallOnUiThread([&] { return widget_ ? widget_->y() : 0; });
}

void Control::Move(int left, int top) {
    RunOnUiThread([&] {
        if (widget_) widget_->move(left, top);
    });
}

void Control::SetCursor(int normal, int /*pressed*/) {
    RunOnUiThread([&] {
        // Only the value 31 gives the pointing hand and every other value gives the arrow; the
        // pressed cursor is not used.
        if (widget_) widget_->setCursor(normal == 31 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    });
}

}  // namespace qinglan::platform
