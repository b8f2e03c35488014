// One control of a form, reached by its name. Every property read and write
// may come from any thread: it is carried over to the UI thread and waited for.
// Texts are GBK; a label always shows plain text, never rich text.
#pragma once

#include <QPointer>
#include <QWidget>

#include "base/text.h"

namespace qinglan::platform {

// The component kinds the program's windows are made of.
enum class ControlKind {
    Window,         // the window component: skin, background picture, panel
    Label,          // plain-text label with press and release events
    ScrollLabel,    // plain-text label that starts at the top, wraps and scrolls
    Button,         // push button
    CheckBox,       // check box with a caption
    Edit,           // one-line edit box
    MultiLineEdit,  // multi-line edit box (read-only details)
    GroupBox,       // frame around other controls
    ProgressBar,    // position 0 to 100
    Picture,        // picture or animation
    Pages,          // page container: only the program switches pages
};

class Control {
public:
    Control() = default;
    Control(QWidget* widget, ControlKind kind) : widget_(widget), kind_(kind) {}

    bool IsValid() const { return !widget_.isNull(); }
    ControlKind Kind() const { return kind_; }
    QWidget* Widget() const { return widget_.data(); }

    Text GetText() const;
    void SetText(const Text& text);
    // Adds text at the end of an edit box.
    void AppendText(const Text& text);

    bool IsVisible() const;
    void SetVisible(bool visible);
    bool IsEnabled() const;
    void SetEnabled(bool enabled);
    bool IsChecked() const;
    void SetChecked(bool checked);

    // Progress bar position.
    int Position() const;
    void SetPosition(int position);

    // Page container: the current page, counted from 0.
    int CurrentPage() const;
    void SetCurrentPage(int page);

    // Window component or picture: the picture shown, from image bytes (PNG,
    // JPEG, GIF, ...). Bytes that are no picture leave it without a picture.
    void SetPicture(const ByteArray& image);

    int Left() const;
    int Top() const;
    void Move(int left, int top);

    // The kit's cursor values: 31 is the pointing hand; anything else the arrow.
    void SetCursor(int normal, int pressed);

private:
    QPointer<QWidget> widget_;
    ControlKind kind_ = ControlKind::Label;
};

}  // namespace qinglan::platform
