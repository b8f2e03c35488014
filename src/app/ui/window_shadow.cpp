#include "app/ui/window_shadow.h"

#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>

#include "app/common/program_values.h"
#include "platform/runtime/compositing.h"
#include "platform/runtime/layered_window.h"
#include "platform/runtime/window_properties.h"
#include "platform/runtime/window_subclass.h"

namespace qinglan {
namespace {

// QPainter needs nothing started before it draws; the token only records that
// the module's start has run.
constexpr std::uint32_t kDrawingStartedToken = 1;

bool IsWindow(const QWidget* widget) { return widget && widget->isWindow(); }

QWidget* ShadowOf(const QWidget* window) {
    return qobject_cast<QWidget*>(platform::WindowPropObject(window, kShadowWindowProp));
}

// Ring opacity grows by this much from one ring to the next, inwards.
int RingAlphaStep(int size) { return (size <= 8 ? 100 : 150) / size; }

}  // namespace

void InitShadowModule() { EnsureGdiplusStarted(); }

void EnsureGdiplusStarted() {
    if (GdiplusToken == 0) GdiplusToken = kDrawingStartedToken;
}

int SetWindowShadow(QWidget* window, ColorRef color, std::optional<int> size) {
    if (!IsWindow(window)) return 0;
    if (size && *size < 1) {
        if (QWidget* shadow = ShadowOf(window)) {
            platform::RemoveWindowProp(shadow, kShadowColorProp);
            platform::RemoveWindowProp(shadow, kShadowSizeProp);
            delete shadow;
        }
        platform::RemoveWindowProp(window, kShadowWindowProp);
        if (QObject* subclass = platform::WindowPropObject(window, kShadowProcProp)) {
            platform::RemoveSubclass(window, subclass);
            platform::RemoveWindowProp(window, kShadowProcProp);
        }
        return 0;
    }
    // Without a compositing manager the shadow's see-through pixels would
    // show black around the window: no shadow then.
    if (!platform::CompositingManagerRuns()) {
        if (QWidget* shadow = ShadowOf(window)) shadow->hide();
        return 0;
    }
    QWidget* shadow = GetOrCreateShadowWindow(window);
    platform::SetWindowProp(shadow, kShadowColorProp, static_cast<std::int64_t>(color));
    platform::SetWindowProp(shadow, kShadowSizeProp, static_cast<std::int64_t>(size.value_or(kDefaultShadowSize)));
    UpdateWindowShadow(window);
    if (!platform::WindowPropObject(window, kShadowProcProp)) {
        platform::SetWindowProp(window, kShadowProcProp, platform::SubclassWindow(window, ShadowWindowProc));
    }
    return 1;
}

QWidget* GetOrCreateShadowWindow(QWidget* window) {
    if (QWidget* shadow = ShadowOf(window); IsWindow(shadow)) return shadow;
    // Owned by the window: it is destroyed with it.
    auto* shadow = new platform::LayeredWindow(window);
    platform::SetWindowProp(window, kShadowWindowProp, shadow);
    return shadow;
}

void UpdateWindowShadow(QWidget* window, std::optional<bool> visible) {
    QWidget* shadow = ShadowOf(window);
    if (!shadow) return;
    const bool shown = visible.value_or(window->isVisible());
    if (!shown || window->isMaximized() || window->isMinimized() || !platform::CompositingManagerRuns()) {
        shadow->hide();
        return;
    }
    if (!shadow->isVisible()) shadow->show();
    const QRect frame = window->frameGeometry();
    if (frame.width() == 0 || frame.height() == 0) return;
    const int size = static_cast<int>(platform::WindowPropNumber(shadow, kShadowSizeProp));
    const int width = frame.width() + 2 * size;
    const int height = frame.height() + 2 * size;
    shadow->setGeometry(frame.left() - size, frame.top() - size, width, height);
    RenderWindowShadow(window, width, height);
}

void RenderWindowShadow(QWidget* window, int width, int height) {
    auto* shadow = qobject_cast<platform::LayeredWindow*>(ShadowOf(window));
    if (!shadow) return;
    if (width == 0 || height == 0) {
        width = shadow->width();
        height = shadow->height();
    }
    if (width <= 0 || height <= 0) return;
    // A fresh fully transparent picture every time: nothing is kept between updates.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    DrawShadowRings(shadow, image, width, height);
    shadow->SetImage(std::move(image));
}

void DrawShadowRings(QWidget* shadow, QImage& image, int width, int height) {
    const auto color = static_cast<ColorRef>(platform::WindowPropNumber(shadow, kShadowColorProp));
    const int size = static_cast<int>(platform::WindowPropNumber(shadow, kShadowSizeProp));
    if (size < 1 || image.isNull()) return;
    const int step = RingAlphaStep(size);

    QPainter painter(&image);
    // Only the band of `size` pixels around the window's own area is painted.
    QRegion band(0, 0, width, height);
    if (width > 2 * size && height > 2 * size) band -= QRegion(size, size, width - 2 * size, height - 2 * size);
    painter.setClipRegion(band);
    painter.setRenderHint(QPainter::Antialiasing);
    // The rings' coordinates name pixel centres (as GDI+ does), so that ring i
    // covers exactly the pixel row and column i - 1 and the next ring the next
    // one; in Qt's coordinates the centre of pixel i lies at i + 0.5.
    painter.translate(0.5, 0.5);
    painter.setBrush(Qt::NoBrush);
    for (int i = 1; i <= size; ++i) {
        const QColor ring = QColor::fromRgba(ShadowColorArgb(color, static_cast<std::uint32_t>(step * i)));
        painter.setPen(QPen(ring, 1.0, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(RoundedRectPath(static_cast<float>(i - 1), static_cast<float>(i - 1),
                                         static_cast<float>(width - 2 * i + 1), static_cast<float>(height - 2 * i + 1),
                                         kShadowCornerRadius));
    }
}

std::uint32_t ShadowColorArgb(ColorRef color, std::uint32_t alpha) {
    const std::uint32_t red = color & 0xFF;
    const std::uint32_t green = (color >> 8) & 0xFF;
    const std::uint32_t blue = (color >> 16) & 0xFF;
    return (red * 65536 + green * 256 + blue) | (alpha << 24);
}

QPainterPath RoundedRectPath(float x, float y, float width, float height, int radius) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    if (radius <= 0) {
        path.addRect(x, y, width, height);
        return path;
    }
    const qreal d = 2.0 * std::clamp(radius, 1, 100);
    // Four quarter arcs, clockwise on the screen from the top-left corner. Qt
    // counts angles the other way round, so each sweep is -90 degrees.
    path.arcMoveTo(x, y, d, d, 180);
    path.arcTo(x, y, d, d, 180, -90);
    path.arcTo(x + width - d, y, d, d, 90, -90);
    path.arcTo(x + width - d, y + height - d, d, d, 0, -90);
    path.arcTo(x, y + height - d, d, d, 270, -90);
    path.closeSubpath();
    return path;
}

void ShadowWindowProc(QWidget* window, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            UpdateWindowShadow(window);
            break;
        case QEvent::Show:
            UpdateWindowShadow(window, true);
            break;
        case QEvent::Hide:
            UpdateWindowShadow(window, false);
            break;
        default:
            break;
    }
}

}  // namespace qinglan
