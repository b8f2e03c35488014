// The real program on a real (virtual) X display: its first page shows, with
// Chinese text drawn by a CJK font. The screenshot is kept as a test output.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "helpers/engine_test_support.h"

namespace {

TEST(ProgramOnADisplay, FirstPageShowsAndIsKeptAsAScreenshot) {
    qinglan::testing::HoldProgramPortsLock();  // the program starts its engine on its own ports
    const std::string out = std::string(QINGLAN_TEST_OUTPUT_DIR) + "/first-page.png";
    std::filesystem::remove(out);
    // The demo build against its local demo services, as the README's run command starts it.
    const std::string source = QINGLAN_SOURCE_DIR;
    const std::string command = "QINGLAN_DEMO_FILES=" + std::string(QINGLAN_BINARY_DIR) + "/demo-files " + source +
                                "/scripts/demo/with-services.sh " + source + "/scripts/screenshot.sh " +
                                QINGLAN_BINARY_DIR + "/qinglan-demo " + out + " >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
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
}

}  // namespace
