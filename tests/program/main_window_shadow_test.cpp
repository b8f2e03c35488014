// The main window gets its drop shadow at the end of start-up: colour red 5,
// 5 pixels on every side, shown with the window.
#include <gtest/gtest.h>

#include <QApplication>

#include "app/startup/program_entry.h"
#include "app/ui/main_window.h"
#include "app/ui/window_shadow.h"
#include "helpers/program_startup_fixture.h"
#include "platform/runtime/layered_window.h"
#include "platform/runtime/test_hooks.h"
#include "platform/runtime/window_properties.h"

namespace qinglan {
namespace {

class MainWindowShadowTest : public testing::ProgramStartupTest {
protected:
    void SetUp() override {
        ProgramStartupTest::SetUp();
        Configure("测试下载器", "客户端.7z", "", "http://127.0.0.1:9/page", "腾讯文档id");
    }
};

TEST_F(MainWindowShadowTest, MainWindowShowsWithItsShadow) {
    // A compositing manager blends the shadow (the offscreen platform has none).
    platform::TestHooks().compositing = [] { return true; };
    InitShadowModule();
    LoadMainWindow();
    QCoreApplication::processEvents();

    QWidget* window = MainWindow().Window();
    ASSERT_TRUE(window->isVisible());
    auto* shadow = qobject_cast<platform::LayeredWindow*>(platform::WindowPropObject(window, kShadowWindowProp));
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_EQ(shadow->geometry(), window->frameGeometry().adjusted(-5, -5, 5, 5));
    EXPECT_EQ(platform::WindowPropNumber(shadow, kShadowColorProp), 5);
    EXPECT_EQ(platform::WindowPropNumber(shadow, kShadowSizeProp), 5);
    EXPECT_EQ(shadow->Image().pixel(0, shadow->height() / 2), qPremultiply(0x14050000));
}

}  // namespace
}  // namespace qinglan
