// The real demo program on a real (virtual) X display, taken by clicks down
// the download road against the demo services and on to the installed
// package: a screenshot of each page is kept as a test output
// (test-output/road/).
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "helpers/demo_screenshots.h"

namespace {

TEST(DownloadRoadOnADisplay, EachPageIsKeptAsAScreenshot) {
    const std::string out = std::string(QINGLAN_TEST_OUTPUT_DIR) + "/road";
    std::filesystem::remove_all(out);
    ASSERT_EQ(qinglan::testing::RunDemoScreenshotScript("screenshot-road.sh", out), 0);
    constexpr int kShots = 7;
    QImage pages[kShots];
    const char* names[kShots] = {"welcome", "location", "progress", "panel", "install", "question", "finished"};
    for (int i = 0; i < kShots; ++i) {
        pages[i] = QImage(QString::fromStdString(out + "/" + names[i] + ".png"));
        ASSERT_FALSE(pages[i].isNull()) << names[i];
        // The window (854 x 480) with a margin of 50 on every side.
        EXPECT_EQ(pages[i].size(), QSize(954, 580)) << names[i];
        if (i > 0) {
            EXPECT_NE(pages[i], pages[i - 1]) << names[i] << " shows the same as the page before";
        }
    }
    // The window lies at its design position 50, 50. The start button of the
    // folder page is drawn in the skin's teal where the welcome page has none.
    const auto teal = [](const QColor& c) { return c.green() > c.red() + 30; };
    EXPECT_FALSE(teal(pages[0].pixelColor(50 + 691 + 6, 50 + 309 + 120 + 6)));
    EXPECT_TRUE(teal(pages[1].pixelColor(50 + 691 + 6, 50 + 309 + 120 + 6)));
    // The information panel (220, 226) is open, light over the dark picture, at the end only.
    const QPoint inPanel(50 + 220 + 12, 50 + 226 + 12);
    EXPECT_LT(pages[2].pixelColor(inPanel).lightness(), 160);
    EXPECT_GT(pages[3].pixelColor(inPanel).lightness(), 200);
    // Installed: the finished page's launch button (357, 88) is drawn in teal.
    const QPoint launch(50 + 357 + 6, 50 + 309 + 88 + 6);
    EXPECT_FALSE(teal(pages[4].pixelColor(launch)));
    EXPECT_TRUE(teal(pages[6].pixelColor(launch)));
}

}  // namespace
