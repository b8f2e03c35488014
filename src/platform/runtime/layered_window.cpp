/*
 * A frameless, click-through tool window that never takes focus and shows one image with per-pixel
 * transparency, its shape cut to the image's opaque pixels. SetImage resizes the window to the
 * image, sets the mask from OpaqueRegion and asks for a repaint. paintEvent clears to transparent
 * and draws the image.
 */
#include "platform/runtime/layered_window.h"

#include <QPainter>
#include <QRegion>

#include <vector>

namespace qinglan::platform {

LayeredWindow::LayeredWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                         Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Starts with no size; SetImage gives it the image's size.
    setGeometry(0, 0, 0, 0);
}

void LayeredWindow::SetImage(QImage image) {
    image_ = std::move(image);
    if (size() != image_.size()) resize(image_.size());
    // An empty mask would mean "no mask", that is the whole window.
    const QRegion shape = OpaqueRegion(image_);
    // An image without a single opaque pixel gets a 1x1 mask lying outside the window, so nothing
    // of the window shows.
    if (shape.isEmpty()) {
        setMask(QRegion(-1, -1, 1, 1));
    } else {
        setMask(shape);
    }
    update();
}

void LayeredWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces pixels instead of blending, so the clear leaves fully transparent
    // pixels and no earlier content shows through.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    if (!image_.isNull()) painter.drawImage(0, 0, image_);
}

QRegion OpaqueRegion(const QImage& image) {
    // Runs of see-through pixels split each row; rows with the same runs are
    // joined into one band, the form a region is built from directly.
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QRect> bands;
    std::vector<QRect> previous;  // the runs of the band being grown
    auto closeBand = [&] {
        bands.insert(bands.end(), previous.begin(), previous.end());
        previous.clear();
    };
    std::vector<QRect> row;
    for (int y = 0; y < pixels.height(); ++y) {
        row.clear();
        const auto* line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < pixels.width() && qAlpha(line[x]) != 0) ++x;
            row.emplace_back(start, y, x - start, 1);
        }
        // A row joins the band only if it lies directly below it and has the same number of runs
        // at the same columns. For example, rows 0 to 2, each opaque at x 10..19, become one rect
        // (10,0,10,3).
        const bool sameRuns = !previous.empty() && previous.size() == row.size() && previous.back().bottom() == y - 1 &&
                              std::equal(row.begin(), row.end(), previous.begin(), [](const QRect& a, const QRect& b) {
                                  return a.left() == b.left() && a.right() == b.right();
                              });
        if (sameRuns) {
            for (QRect& run : previous) run.setBottom(y);
        } else {
            closeBand();
            previous = row;
        }
    }
    closeBand();
    QRegion region;
    // setRects expects rectangles sorted in y-then-x bands without overlap, which the loop
    // produces: bands in row order, and runs left to right within each band.
    region.setRects(bands.data(), static_cast<int>(bands.size()));
    return region;
}

}  // namespace qinglan::platform
