// The main window's drop shadow on the offscreen platform: where the shadow
// window lies, what its picture holds, and how it follows the window.
#include "app/ui/window_shadow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "platform/runtime/layered_window.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/window_properties.h"

namespace qinglan {
namespace {

// Tests the drop shadow attached by SetWindowShadow on the offscreen platform, using one frameless
// 200 x 120 window at (100, 80) per test and a compositing hook that each test can switch off. The
// shadow is a layered child window, stored as a window property next to a subclassing object, and
// it is found again through those properties and counted among the window's direct children. Most
// tests show the window first, because the shadow stays hidden and unpainted until then. The
// picture's ring alphas, its clear window area and the rounded-corner path are checked pixel by
// pixel, with the colour and path helpers checked on their own.
constexpr ColorRef kRed5 = 5;  // the main window's shadow colour

// Delivers queued events and then runs the event loop once, so moves, resizes, state changes and
// shows reach the shadow's handlers before a test checks its geometry or picture.
void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class WindowShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The offscreen platform has no compositing manager: these tests stand in for one.
        platform::TestHooks().compositing = [this] { return compositing_; };
        // A frameless top-level window, so the only frame around it is the shadow, five pixels
        // wide by default: (100, 80, 200, 120) grows to (95, 75, 210, 130).
        window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window_->setGeometry(100, 80, 200, 120);
    }
    // Resetting the hooks drops the lambda that captures this fixture, so no later test calls into
    // a destroyed object.
    void TearDown() override { platform::TestHooks() = {}; }

    void ShowWindow() {
        window_->show();
        Settle();
    }

    platform::LayeredWindow* Shadow() const {
        // Null when the window has no shadow property or when the property holds something other
        // than a layered window.
        return qobject_cast<platform::LayeredWindow*>(platform::WindowPropObject(window_.get(), kShadowWindowProp));
    }
    QObject* Subclass() const { return platform::WindowPropObject(window_.get(), kShadowProcProp); }

    // The objects the shadow put on the window: shadow windows and subclassings.
    int ShadowWindowCount() const {
        return static_cast<int>(window_->findChildren<platform::LayeredWindow*>(Qt::FindDirectChildrenOnly).size());
    }
    int SubclassCount() const {
        // Counts each direct child that is not a widget as one subclassing; the shadow window
        // itself is a widget child and is counted by ShadowWindowCount instead.
        int count = 0;
        for (QObject* child : window_->findChildren<QObject*>(Qt::FindDirectChildrenOnly))
            count += !child->isWidgetType();
        return count;
    }

    QRect Grown(int size) const { return window_->geometry().adjusted(-size, -size, size, size); }

    std::unique_ptr<QWidget> window_;
    bool compositing_ = true;
};

// The pixel of ring `ring` (1 = outermost) in the middle of each edge of the picture.
std::vector<QRgb> RingPixels(const QImage& image, int ring) {
    // Ring 1 is column 0, the last column, row 0 or the last row; ring r moves r - 1 pixels
    // inwards, always taken halfway along the edge.
    const int w = image.width(), h = image.height();
    return {image.pixel(ring - 1, h / 2), image.pixel(w - ring, h / 2), image.pixel(w / 2, ring - 1),
            image.pixel(w / 2, h - ring)};
}

TEST_F(WindowShadowTest, ShadowLiesAroundTheWindowAndFollowsMovesAndResizes) {
    ShowWindow();
    ASSERT_EQ(SetWindowShadow(window_.get(), kRed5), 1);
    platform::LayeredWindow* shadow = Shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    // The window's rectangle grown by 5 on every side: 100 - 5 = 95, 80 - 5 = 75, 200 + 10 = 210,
    // 120 + 10 = 130.
    EXPECT_EQ(shadow->geometry(), QRect(95, 75, 210, 130));
    EXPECT_EQ(shadow->Image().size(), QSize(210, 130));
    // The shadow is drawn over other windows without taking clicks or the focus.
    EXPECT_TRUE(shadow->isWindow());
    EXPECT_EQ(shadow->parentWidget(), window_.get());
    EXPECT_TRUE(shadow->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(shadow->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_EQ(platform::WindowPropNumber(shadow, kShadowColorProp), 5);
    EXPECT_EQ(platform::WindowPropNumber(shadow, kShadowSizeProp), 5);

    window_->move(300, 200);
    Settle();
    EXPECT_EQ(shadow->geometry(), QRect(295, 195, 210, 130));

    window_->resize(250, 150);
    Settle();
    EXPECT_EQ(shadow->geometry(), QRect(295, 195, 260, 160));
    EXPECT_EQ(shadow->Image().size(), QSize(260, 160));
    // Column 259 is the outermost ring on the right edge of the new 260 x 160 picture, so it must
    // hold ring 1's alpha of 20.
    EXPECT_EQ(qAlpha(shadow->Image().pixel(259, 80)), 20) << "the picture is drawn anew at the new size";
}

TEST_F(WindowShadowTest, RingsGrowMoreOpaqueTowardsTheWindowWhoseAreaStaysClear) {
    ShowWindow();
    SetWindowShadow(window_.get(), kRed5);
    const QImage image = Shadow()->Image();
    ASSERT_EQ(image.size(), QSize(210, 130));
    // From the outside in: alpha 20, 40, 60, 80, 100, colour red 5 (the picture
    // holds premultiplied pixels, as a layered window shows them).
    for (int ring = 1; ring <= 5; ++ring) {
        const QRgb expected = qPremultiply(ShadowColorArgb(kRed5, 20 * ring));
        for (QRgb pixel : RingPixels(image, ring))
            EXPECT_EQ(pixel, expected) << "ring " << ring << ": alpha " << qAlpha(pixel) << ", red " << qRed(pixel);
    }
    // Columns 5 to 204 and rows 5 to 124 are the 200 x 120 window inside the 5-pixel frame; every
    // pixel there must be fully transparent.
    for (int y = 5; y < 125; ++y)
        for (int x = 5; x < 205; ++x) ASSERT_EQ(image.pixel(x, y), 0u) << "window area at " << x << ", " << y;
    // The corners are rounded: the outermost corner pixel stays clear.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_GT(qAlpha(image.pixel(4, 4)), 0);
}

TEST_F(WindowShadowTest, RingOpacityStepDependsOnTheSize) {
    ShowWindow();
    // Each pair is a shadow size and its alpha step per ring; the innermost ring's alpha is step
    // times size, for example 8 x 12 = 96.
    const struct { int size, step; } cases[] = {{5, 20}, {6, 16}, {8, 12}, {9, 16}, {10, 15}};
    for (const auto& c : cases) {
        SetWindowShadow(window_.get(), kRed5, c.size);
        const QImage image = Shadow()->Image();
        ASSERT_EQ(image.size(), QSize(200 + 2 * c.size, 120 + 2 * c.size)) << "size " << c.size;
        for (int ring = 1; ring <= c.size; ++ring)
            for (QRgb pixel : RingPixels(image, ring))
                EXPECT_EQ(qAlpha(pixel), c.step * ring) << "size " << c.size << ", ring " << ring;
        // Column `size` is the first one inside the window area, so it must be transparent.
        EXPECT_EQ(qAlpha(image.pixel(c.size, image.height() / 2)), 0) << "size " << c.size;
    }
}

TEST_F(WindowShadowTest, HiddenWhileMinimisedOrMaximisedAndRedrawnOnRestore) {
    ShowWindow();
    SetWindowShadow(window_.get(), kRed5);
    platform::LayeredWindow* shadow = Shadow();
    for (const Qt::WindowState state : {Qt::WindowMinimized, Qt::WindowMaximized}) {
        window_->setWindowState(state);
        Settle();
        ASSERT_EQ(window_->windowState(), state);
        EXPECT_FALSE(shadow->isVisible()) << state;
        // Wipe the picture: the restore must draw it anew.
        shadow->SetImage(QImage());
        window_->setWindowState(Qt::WindowNoState);
        Settle();
        EXPECT_TRUE(shadow->isVisible()) << state;
        EXPECT_EQ(shadow->geometry(), Grown(5)) << state;
        ASSERT_EQ(shadow->Image().size(), QSize(210, 130)) << state;
        // Column 4 at row 65 (130 / 2) is ring 5 on the left edge, the innermost ring, whose alpha
        // is 5 x 20 = 100.
        EXPECT_EQ(qAlpha(shadow->Image().pixel(4, 65)), 100) << state;
    }
    window_->hide();
    // Checked without Settle: hiding the window hides the shadow within the same call.
    EXPECT_FALSE(shadow->isVisible());
}

TEST_F(WindowShadowTest, ShadowOfAWindowNotYetShownWaitsForItsShow) {
    ASSERT_EQ(SetWindowShadow(window_.get(), kRed5), 1);
    platform::LayeredWindow* shadow = Shadow();
    ASSERT_NE(shadow, nullptr);
    EXPECT_FALSE(shadow->isVisible());
    // Until the window is shown nothing has been drawn, so the picture is still a null image.
    EXPECT_TRUE(shadow->Image().isNull());

    ShowWindow();
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), QRect(95, 75, 210, 130));
    EXPECT_EQ(qAlpha(shadow->Image().pixel(0, 65)), 20);
}

TEST_F(WindowShadowTest, SecondCallUpdatesTheOneShadowAndSubclassesOnce) {
    ShowWindow();
    SetWindowShadow(window_.get(), kRed5);
    platform::LayeredWindow* shadow = Shadow();
    QObject* subclass = Subclass();
    ASSERT_NE(subclass, nullptr);

    // A second call with a new colour and size returns 1 and reuses the existing shadow window and
    // subclassing rather than adding new ones.
    EXPECT_EQ(SetWindowShadow(window_.get(), 0x00FF8000, 8), 1);
    EXPECT_EQ(Shadow(), shadow);
    EXPECT_EQ(Subclass(), subclass);
    EXPECT_EQ(ShadowWindowCount(), 1);
    EXPECT_EQ(SubclassCount(), 1);
    EXPECT_EQ(shadow->geometry(), Grown(8));
    // Size 8 gives 216 x 136; (7, 68) is ring 8 on the left edge at mid-height, with alpha 8 x 12
    // = 96 in the new colour.
    EXPECT_EQ(shadow->Image().pixel(7, 68), qPremultiply(ShadowColorArgb(0x00FF8000, 96)));

    window_->move(10, 20);
    Settle();
    // Moved to (10, 20) and grown by 8: (2, 12), 200 + 16 wide and 120 + 16 high.
    EXPECT_EQ(shadow->geometry(), QRect(2, 12, 216, 136));
}

TEST_F(WindowShadowTest, SizeBelowOneRemovesTheShadowAndTheSubclassing) {
    ShowWindow();
    SetWindowShadow(window_.get(), kRed5);
    ASSERT_EQ(ShadowWindowCount(), 1);
    ASSERT_EQ(SubclassCount(), 1);

    EXPECT_EQ(SetWindowShadow(window_.get(), kRed5, 0), 0);
    EXPECT_EQ(ShadowWindowCount(), 0);
    EXPECT_EQ(SubclassCount(), 0);
    EXPECT_FALSE(platform::HasWindowProp(window_.get(), kShadowWindowProp));
    EXPECT_FALSE(platform::HasWindowProp(window_.get(), kShadowProcProp));
    // The window lives on without it.
    window_->move(30, 40);
    window_->hide();
    Settle();
    // A removal without a shadow does nothing more; a fresh shadow can be attached.
    EXPECT_EQ(SetWindowShadow(window_.get(), kRed5, -1), 0);
    ShowWindow();
    EXPECT_EQ(SetWindowShadow(window_.get(), kRed5), 1);
    EXPECT_EQ(ShadowWindowCount(), 1);
    EXPECT_EQ(Shadow()->geometry(), Grown(5));
}

TEST_F(WindowShadowTest, OnlyWindowsGetAShadow) {
    EXPECT_EQ(SetWindowShadow(nullptr, kRed5), 0);
    // Owned by window_ and deleted with it; a widget that is not a window gets no shadow.
    QWidget* child = new QWidget(window_.get());
    EXPECT_EQ(SetWindowShadow(child, kRed5), 0);
    EXPECT_EQ(ShadowWindowCount(), 0);
    EXPECT_FALSE(platform::HasWindowProp(child, kShadowWindowProp));
}

TEST_F(WindowShadowTest, ShadowGoesAwayWithItsWindow) {
    ShowWindow();
    SetWindowShadow(window_.get(), kRed5);
    QPointer<platform::LayeredWindow> shadow = Shadow();
    window_.reset();
    // The shadow is a child of the window, so destroying the window deletes the shadow and clears
    // the QPointer.
    EXPECT_TRUE(shadow.isNull());
}

TEST_F(WindowShadowTest, NoShadowWhereNoCompositingManagerBlendsIt) {
    compositing_ = false;
    ShowWindow();
    EXPECT_EQ(SetWindowShadow(window_.get(), kRed5), 0);
    EXPECT_EQ(Shadow(), nullptr);
    EXPECT_EQ(ShadowWindowCount(), 0);
    EXPECT_EQ(SubclassCount(), 0);

    // A compositing manager that stops while the program runs takes the shadow away.
    compositing_ = true;
    ASSERT_EQ(SetWindowShadow(window_.get(), kRed5), 1);
    ASSERT_TRUE(Shadow()->isVisible());
    compositing_ = false;
    // The move makes the shadow ask the compositing hook again; with the hook now false the shadow
    // is hidden rather than deleted, so Shadow() still returns it.
    window_->move(120, 90);
    Settle();
    EXPECT_FALSE(Shadow()->isVisible());
    EXPECT_EQ(SetWindowShadow(window_.get(), kRed5), 0);
    EXPECT_FALSE(Shadow()->isVisible());
}

TEST(ShadowColorArgb, RearrangesTheColourBytesUnderTheAlpha) {
    // The red value 5 moves into bits 16 to 23 and the alpha 20 (0x14) goes into the top byte,
    // giving 0x14050000.
    EXPECT_EQ(ShadowColorArgb(5, 20), 0x14050000u);
    EXPECT_EQ(ShadowColorArgb(0x00332211, 0x80), 0x80112233u);
    EXPECT_EQ(ShadowColorArgb(0xFF000005, 100), 0x64050000u) << "the value's top byte is no part of the colour";
}

TEST(RoundedRectPath, RadiusZeroOrLessGivesAPlainRectangle) {
    for (int radius : {0, -3}) {
        const QPainterPath path = RoundedRectPath(2, 3, 40, 30, radius);
        EXPECT_EQ(path.boundingRect(), QRectF(2, 3, 40, 30)) << radius;
        // A plain rectangle path: one move to a corner plus four lines that close it.
        EXPECT_EQ(path.elementCount(), 5) << radius;
        EXPECT_TRUE(path.contains(QPointF(2.5, 3.5))) << "a sharp corner, radius " << radius;
        EXPECT_EQ(path.fillRule(), Qt::OddEvenFill);
    }
}

TEST(RoundedRectPath, RadiusIsClampedTo100) {
    const QPainterPath path = RoundedRectPath(0, 0, 500, 400, 250);
    EXPECT_EQ(path.boundingRect(), QRectF(0, 0, 500, 400));
    // Corner circles of radius 100 (an ellipse of 200 x 200): the path starts
    // on the left edge 100 below the top, the top edge runs straight from 100.
    EXPECT_EQ(path.elementAt(0).x, 0.0);
    // The path starts on the left edge, one clamped radius of 100 below the top, not 250 below it.
    EXPECT_NEAR(path.elementAt(0).y, 100.0, 1e-9);
    EXPECT_TRUE(path.contains(QPointF(100, 1)));
    EXPECT_TRUE(path.contains(QPointF(400 - 1, 399)));
    EXPECT_TRUE(path.contains(QPointF(35, 35)));   // 92 from the corner circle's centre
    EXPECT_FALSE(path.contains(QPointF(20, 20)));  // 113 from it
    EXPECT_FALSE(path.contains(QPointF(480, 380)));
}

TEST(RoundedRectPath, SmallRadiusRoundsOnlyTheCorners) {
    const QPainterPath path = RoundedRectPath(0, 0, 50, 30, 4);
    EXPECT_FALSE(path.contains(QPointF(0.5, 0.5)));
    // With radius 4, a point 4 along the top edge is already past the corner curve, while (0.5,
    // 0.5) lies outside it.
    EXPECT_TRUE(path.contains(QPointF(4, 0.5)));
    EXPECT_TRUE(path.contains(QPointF(49.5, 15)));
    EXPECT_FALSE(path.contains(QPointF(49.5, 29.5)));
}

}  // namespace
}  // namespace qinglan
