// A label for texts of any length from outside (an announcement, a message):
// in its box of fixed size the plain text starts at the top, wraps at the
// box's width (inside a word too long for a line), and scrolls when it is
// longer than the box. It takes no input but the scrolling.
#pragma once

#include <QPlainTextEdit>

namespace qinglan::platform {

class ScrollingLabel : public QPlainTextEdit {
    Q_OBJECT
public:
    ScrollingLabel(const QString& text, QWidget* parent);

    // The text as it was given, line ends and all.
    QString Text() const { return text_; }
    // Shows the text from its top.
    void SetText(const QString& text);

private:
    QString text_;
};

}  // namespace qinglan::platform
