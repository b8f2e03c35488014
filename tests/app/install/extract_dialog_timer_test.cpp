// One tick of the extraction's dialog timer against the top-level windows
// that may be there.
#include "app/install/extract_dialog_timer.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>

#include "app/ui/main_window.h"
#include "platform/runtime/top_level_windows.h"

namespace qinglan {
namespace {

using main_window::kExtractDialogTimer;

TEST(OnExtractDialogTimer, RetitlesAndResizesOnlyTheDialogTitledExtracting) {
    // Each row gives the second window's title and whether it carries the dialog class, and
    // whether the tick should retitle and resize it and stop the timer; only the exact title
    // Extracting with the dialog class is changed, yet any title holding Extracting stops it.
    const struct {
        const char* what;
        const char* title;  // nullptr: no window besides the main window
        bool dialogClass;
        bool changed, stops;
    } cases[] = {
        {"no window yet: the timer goes on", nullptr, false, false, false},
        {"a window of another title: the timer goes on", "Unpacking", true, false, false},
        {"only the title holds Extracting: stops without a change", "Extracting files", true, false, true},
        {"not of the dialog class: stops without a change", "Extracting", false, false, true},
        {"the archiver's dialog", "Extracting", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::Form& window = CreateMainWindow([] {});
        window.Load();
        std::unique_ptr<QWidget> other;
        if (c.title) {
            other = std::make_unique<QWidget>();
            other->setWindowTitle(c.title);
            if (c.dialogClass) platform::SetWindowClassName(other.get(), platform::kDialogClassName);
            other->move(60, 70);
            other->resize(400, 300);
            other->show();
        }
        // Taken before the tick, so the check below can show that the tick resizes the window
        // without moving it.
        const QPoint place = other ? other->frameGeometry().topLeft() : QPoint();
        // A period of 1 marks the timer as running, so the check after the tick tells a stop (0)
        // from going on (1).
        window.SetTimerPeriod(kExtractDialogTimer, 1);
        OnExtractDialogTimer();
        EXPECT_EQ(window.TimerPeriod(kExtractDialogTimer), c.stops ? 0 : 1);
        if (!other) continue;
        EXPECT_EQ(other->windowTitle(), c.changed ? QString::fromUtf8("正在安装请勿关闭！") : QString(c.title));
        EXPECT_EQ(other->size(), c.changed ? QSize(320, 150) : QSize(400, 300));
        EXPECT_EQ(other->frameGeometry().topLeft(), place) << "it stays where it is";
        // Stopped before the main window is released, so no tick reaches the next case.
        window.SetTimerPeriod(kExtractDialogTimer, 0);
        ReleaseMainWindow();
    }
}

}  // namespace
}  // namespace qinglan
