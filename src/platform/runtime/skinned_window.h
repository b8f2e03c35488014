// The look of the skinned component kit on plain Qt widgets: a panel that
// paints a picture (the window component), and the borderless top-level window
// that can be dragged by any free spot.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

namespace qinglan::platform {

class SkinnedPanel : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedPanel(QWidget* parent = nullptr);
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap picture_;
};

class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    explicit SkinnedWindow(bool borderless);

signals:
    void Closed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool dragging_ = false;
    QPoint dragOffset_;
};

// The kit's window effect 12: a short fade in (parameter 1) or out (2). It runs
// to its end before the call returns and leaves the window visible. Events
// waiting meanwhile are handled during the fade, as in any call that lets
// them run: when one of them closes the window, the fade ends there.
void PlayWindowTransition(QWidget* window, int effect, int parameter);

// The kit's look, one style sheet for every window.
void ApplyKitStyle();

}  // namespace qinglan::platform
