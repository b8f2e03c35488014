#include "platform/runtime/skinned_window.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

#include <chrono>
#include <thread>

namespace qinglan::platform {

SkinnedPanel::SkinnedPanel(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_StyledBackground); }

void SkinnedPanel::SetPicture(const QPixmap& picture) {
    picture_ = picture;
    update();
}

void SkinnedPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    if (!picture_.isNull()) painter.drawPixmap(rect(), picture_);
}

SkinnedWindow::SkinnedWindow(bool borderless) {
    if (borderless) setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_StyledBackground);
}

void SkinnedWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    QWidget::mousePressEvent(event);
}

void SkinnedWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - dragOffset_);
    QWidget::mouseMoveEvent(event);
}

void SkinnedWindow::mouseReleaseEvent(QMouseEvent* event) {
    dragging_ = false;
    QWidget::mouseReleaseEvent(event);
}

void PlayWindowTransition(QWidget* target, int effect, int parameter) {
    // Watched, not trusted: each step lets events run, and one of them may
    // close the window (a click on its close button, the window manager's
    // close), which then goes before the fade is over.
    const QPointer<QWidget> window(target);
    if (!window || effect != 12) return;
    const bool opening = parameter != 2;
    // Platforms without window opacity (offscreen, minimal) get no animation.
    const QString platform = QGuiApplication::platformName();
    if (platform == "offscreen" || platform == "minimal") {
        if (opening) window->show();
        return;
    }
    if (opening) {
        window->setWindowOpacity(0.0);
        window->show();
    }
    // The fade runs in steps on the calling thread. Each step hands its change
    // to the window system at once, which also delivers the events waiting
    // (the window's first paint among them); the fade ends early when its
    // window has gone meanwhile.
    constexpr int kSteps = 11;
    constexpr auto kStep = std::chrono::milliseconds(20);
    for (int step = 0; step <= kSteps && window; ++step) {
        const double done = static_cast<double>(step) / kSteps;
        window->setWindowOpacity(opening ? done : 1.0 - done);
        QGuiApplication::sync();
        if (step < kSteps && window) std::this_thread::sleep_for(kStep);
    }
    if (opening && window) window->setWindowOpacity(1.0);
}

void ApplyKitStyle() {
    QFile sheet(":/style.qss");
    if (sheet.open(QIODevice::ReadOnly) && qApp) qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}

}  // namespace qinglan::platform
