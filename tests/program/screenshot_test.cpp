// The real program on a real (virtual) X display: its first page shows, with
// Chinese text drawn by a CJK font, and its drop shadow lies around it. The
// screenshot is kept as a test output.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "helpers/demo_screenshots.h"

namespace {

TEST(ProgramOnADisplay, FirstPageShowsWithItsShadowAndIsKeptAsAScreenshot) {
    const std::string out = std::string(QINGLAN_TEST_OUTPUT_DIR) + "/first-page.png";
    std::filesystem::remove(out);
    ASSERT_EQ(qinglan::testing::RunDemoScreenshotScript("screenshot.sh", out), 0);
    QImage shot(QString::fromStdString(out));
    ASSERT_FALSE(shot.isNull());
    // The window lies at its design position 50, 50: its start button is drawn in the
    // skin's teal, and the text on it in white.
    const QColor button = shot.pixelColor(50 + 356 + 6, 50 + 309 + 16 + 6);
    EXPECT_GT(button.green(), button.red() + 30);
    int white = 0;
    for (int x = 50 + 356; x < 50 + 356 + 142; ++x)
        for (int y = 50 + 309 + 16; y < 50 + 309 + 16 + 37; ++y) white += shot.pixelColor(x, y).lightness() > 230;
    EXPECT_GT(white, 20) << "no text drawn on the start button";

    // The shadow: a band of 5 pixels around the 854 x 480 window that darkens
    // the desktop more and more towards the window; beyond it the desktop is untouched.
    const QColor desktop = shot.pixelColor(5, 5);
    const struct {
        const char* side;
        int x, y, dx, dy;  // the band's outermost pixel, and the step inwards
    } sides[] = {{"left", 45, 300, 1, 0},
                 {"right", 50 + 854 + 4, 300, -1, 0},
                 {"top", 400, 45, 0, 1},
                 {"bottom", 400, 50 + 480 + 4, 0, -1}};
    for (const auto& s : sides) {
        EXPECT_EQ(shot.pixelColor(s.x - 2 * s.dx, s.y - 2 * s.dy), desktop) << s.side;
        int previous = desktop.lightness();
        for (int ring = 0; ring < 5; ++ring) {
            const int lightness = shot.pixelColor(s.x + ring * s.dx, s.y + ring * s.dy).lightness();
            EXPECT_LT(lightness, previous) << s.side << " ring " << ring + 1;
            EXPECT_GT(lightness, 0) << s.side << " ring " << ring + 1 << " is not blended";
            previous = lightness;
        }
    }
    // The top-left corner of the window and its shadow, four times enlarged.
    shot.copy(30, 30, 60, 60)
        .scaled(240, 240, Qt::IgnoreAspectRatio, Qt::FastTransformation)
        .save(QString::fromStdString(std::string(QINGLAN_TEST_OUTPUT_DIR) + "/shadow-corner.png"));
}

}  // namespace
