// The archiver's progress dialog as the user sees it, in Qt's offscreen
// platform with the program's style sheet and Qt's texts in Chinese: over the
// window that owns it, also once the installation has resized it at its own
// place, of a fixed size, and its percentage in the middle of its bar. Its
// face at 100% is kept as a test output (test-output/archiver-dialog.png).
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProgressBar>
#include <QWidget>

#include "platform/runtime/archiver_host.h"
#include "platform/runtime/qt_translations.h"
#include "platform/runtime/skinned_window.h"
#include "platform/runtime/top_level_windows.h"
#include "platform/runtime/window_functions.h"

namespace qinglan::platform {
namespace {

// Releases the dialog at the end of the test, whatever fails before.
struct DialogHolder {
    explicit DialogHolder(void* d) : dialog(d) {}
    ~DialogHolder() { ArchiverHostDestroyDialog(dialog); }
    DialogHolder(const DialogHolder&) = delete;
    DialogHolder& operator=(const DialogHolder&) = delete;
    QWidget* Widget() const { return static_cast<QWidget*>(dialog); }
    void* dialog;
};

// The middle column of the dark pixels (the text's) of an image; -1 for none.
double MiddleOfDarkPixels(const QImage& image) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() < 80) {
                sum += x;
                ++count;
            }
    return count ? sum / count : -1;
}

TEST(ArchiverDialog, ShowsCentredOverItsOwnerWithItsPercentageInTheMiddleOfItsBar) {
    ApplyKitStyle();
    ASSERT_TRUE(LoadQtTranslations());
    QWidget owner;
    owner.setGeometry(130, 90, 854, 480);
    owner.show();
    const DialogHolder dialog(ArchiverHostCreateDialog(static_cast<std::intptr_t>(IdOfWindow(&owner)), "Extracting"));
    ASSERT_NE(dialog.dialog, nullptr);
    QWidget* window = dialog.Widget();
    EXPECT_TRUE(window->isVisible());
    const auto expectCentred = [&] {
        const QPoint offset = window->geometry().center() - owner.geometry().center();
        EXPECT_LE(std::abs(offset.x()), 1) << offset.x();
        EXPECT_LE(std::abs(offset.y()), 1) << offset.y();
    };
    expectCentred();

    // The installation's resize, at the dialog's own place.
    const WindowId id = IdOfWindow(window);
    WindowRect rect;
    ASSERT_TRUE(GetWindowRect(id, rect));
    ASSERT_TRUE(MoveWindow(id, rect.left, rect.top, 320, 150, true));
    EXPECT_EQ(window->size(), QSize(320, 150));
    expectCentred();

    // Of one size, smallest and largest: a window manager offers neither to
    // resize it nor to maximise it.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());

    // "0%" on an empty bar and "100%" on a full one, each in the middle.
    auto* bar = window->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    for (const int percent : {0, 100}) {
        SCOPED_TRACE(percent);
        ArchiverHostSetDialogProgress(dialog.dialog, percent, "data/assets-1.bin");
        const QImage face = bar->grab().toImage();
        const double middle = MiddleOfDarkPixels(face);
        ASSERT_GE(middle, 0) << "no text on the bar";
        EXPECT_NEAR(middle, face.width() / 2.0, face.width() / 20.0);
    }
    // The folder may not be there yet: tests run in any order.
    ASSERT_TRUE(QDir().mkpath(QINGLAN_TEST_OUTPUT_DIR));
    EXPECT_TRUE(window->grab().save(QINGLAN_TEST_OUTPUT_DIR "/archiver-dialog.png"));
}

}  // namespace
}  // namespace qinglan::platform
