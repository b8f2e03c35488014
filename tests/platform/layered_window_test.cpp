// The layered window: its picture decides its size and which of its pixels
// belong to it at all.
#include "platform/runtime/layered_window.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

namespace qinglan::platform {
namespace {

// Every pixel of the region must have nonzero alpha and every pixel outside it zero alpha, checked
// one by one over an irregular pattern of clear spots.
TEST(OpaqueRegion, HoldsExactlyThePixelsWithAlpha) {
    QImage image(23, 17, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Some rows repeat the one above, so that bands of several rows form.
            const int row = (y % 4 == 1) ? y - 1 : y;
            // A pixel is clear when either modular test hits; for example x=0, row=0 gives 0 % 5
            // == 0, so the corner is clear. Every other pixel gets alpha 1 + (x + y) % 200,
            // between 1 and 200 and so never zero.
            const bool clear = (x * 7 + row * 3) % 5 == 0 || (x * x + row) % 11 == 0;
            image.setPixel(x, y, clear ? 0u : qPremultiply(qRgba(5, 0, 0, 1 + (x + y) % 200)));
        }
    const QRegion region = OpaqueRegion(image);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(region.contains(QPoint(x, y)), qAlpha(image.pixel(x, y)) != 0) << x << ", " << y;
    // The image covers x 0..22 and y 0..16, so the points just past its right and bottom edges
    // must fall outside.
    EXPECT_FALSE(region.contains(QPoint(23, 0)));
    EXPECT_FALSE(region.contains(QPoint(0, 17)));
}

TEST(OpaqueRegion, FrameBecomesFewBands) {
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 40));
    for (int y = 5; y < 195; ++y)
        for (int x = 5; x < 295; ++x) image.setPixel(x, y, 0);
    const QRegion region = OpaqueRegion(image);
    // The top and bottom 5-row strips are one rectangle each, and each middle row holds a left and
    // a right strip of equal span. So only if equal rows merge into bands does the count come to
    // 4.
    EXPECT_EQ(region, QRegion(0, 0, 300, 200).subtracted(QRegion(5, 5, 290, 190)));
    EXPECT_EQ(region.rectCount(), 4);
    // A null image yields an empty region.
    EXPECT_TRUE(OpaqueRegion(QImage()).isEmpty());
}

TEST(LayeredWindow, TakesThePicturesSizeAndShapeAndKeepsItsPlace) {
    QWidget owner;
    LayeredWindow layered(&owner);
    // A new layered window is its own hidden, translucent tool window that shows without taking
    // focus.
    EXPECT_TRUE(layered.isWindow());
    EXPECT_FALSE(layered.isVisible());
    EXPECT_TRUE(layered.testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(layered.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(layered.windowType(), Qt::Tool);

    layered.move(40, 30);
    QImage ring(60, 50, QImage::Format_ARGB32_Premultiplied);
    ring.fill(qRgba(0, 0, 0, 100));
    for (int y = 2; y < 48; ++y)
        for (int x = 2; x < 58; ++x) ring.setPixel(x, y, 0);
    // SetImage resizes to the picture's 60x50 while keeping the top-left at 40,30, and masks the
    // window to the ring's 2-pixel border.
    layered.SetImage(ring);
    EXPECT_EQ(layered.geometry(), QRect(40, 30, 60, 50));
    EXPECT_EQ(layered.mask(), QRegion(0, 0, 60, 50).subtracted(QRegion(2, 2, 56, 46)));
    EXPECT_EQ(layered.Image(), ring);

    // A picture without any visible pixel leaves nothing of the window.
    QImage clear(60, 50, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    layered.SetImage(clear);
    // Only the mask's overlap with the window area is checked, so whatever it holds outside 60x50
    // does not matter.
    EXPECT_TRUE(layered.mask().intersected(QRegion(0, 0, 60, 50)).isEmpty());
}

}  // namespace
}  // namespace qinglan::platform
