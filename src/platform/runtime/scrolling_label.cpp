/*
 * Sets up a plain-text edit to act as a read-only, unfocusable, frameless label whose text wraps
 * at its width and scrolls only vertically; SetText keeps the text as given.
 */
#include "platform/runtime/scrolling_label.h"

#include <QScrollBar>
#include <QTextOption>

namespace qinglan::platform {

ScrollingLabel::ScrollingLabel(const QString& text, QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    // The box shows what lies beneath it, as a label does.
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    SetText(text);
}

void ScrollingLabel::SetText(const QString& text) {
    text_ = text;
    setPlainText(text);
    // Puts the view back at the first line, so a new text starts from its top.
    verticalScrollBar()->setValue(0);
}

}  // namespace qinglan::platform
