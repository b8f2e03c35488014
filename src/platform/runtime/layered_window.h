// A layered window: a frameless top-level window owned by another window that
// shows one picture with per-pixel alpha over whatever lies beneath it. It
// takes no input (clicks pass through to the windows below), never takes the
// focus and has no task-bar entry; it goes away with its owner.
#pragma once

#include <QImage>
#include <QWidget>

namespace qinglan::platform {

class LayeredWindow : public QWidget {
    Q_OBJECT
public:
    // Created hidden, at 0, 0 with no size.
    explicit LayeredWindow(QWidget* owner);

    // Shows `image` as the window's whole content and gives the window the
    // image's size, keeping its position. Pixels whose alpha is 0 are not part
    // of the window, so they stay see-through even where the display does not
    // blend windows.
    void SetImage(QImage image);

    // The picture shown last; a null image before the first.
    const QImage& Image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// The region of the pixels of `image` whose alpha is not 0.
QRegion OpaqueRegion(const QImage& image);

}  // namespace qinglan::platform
