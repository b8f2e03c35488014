/*
 * Runs one library extraction in this process, with a Qt application on the offscreen platform and
 * a single-shot timer. After the given delay, the timer clicks every push button in each top-level
 * window whose class name is the dialog's, and records the time of the click. The latency is the
 * time from that click to the moment ExtractArchive returns.
 */
#include "extract/cancel_latency.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>

#include "platform/runtime/top_level_windows.h"
#include "support/archive/archiver_library.h"
#include "support/archive/archiver_wrapper.h"

namespace bench {

double MeasureCancelLatency(const std::filesystem::path& archive, const std::filesystem::path& out,
                            int afterMilliseconds) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char name[] = "extract_bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    if (!qinglan::LoadArchiverDll()) return -1;
    using Clock = std::chrono::steady_clock;
    // Stays at the clock's zero when the timer found no dialog button; the check below then
    // reports -1.
    Clock::time_point pressed{};
    QTimer::singleShot(afterMilliseconds, [&] {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (qinglan::platform::WindowClassName(window) == qinglan::platform::kDialogClassName)
                for (QPushButton* button : window->findChildren<QPushButton*>()) {
                    pressed = Clock::now();
                    button->click();
                }
    });
    // Runs the extraction while the event loop serves the timer; a result of 2 is the only one
    // counted as a cancellation.
    const int result = qinglan::ExtractArchive(0, archive.string(), out.string(), "", {}, false, 1, 1, true, true);
    if (result != 2 || pressed == Clock::time_point{}) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
}

}  // namespace bench
