// Windows of the program that another client of the display destroys. On X11
// any client may destroy any window (a tool's close that destroys the window
// itself, as `xdotool windowclose` does), and Qt does not notice: its widget
// lives on without a window on the screen. A main window gone that way would
// leave the program running with nothing to end it by, and a message box gone
// that way would never return.
#pragma once

#include <QAbstractNativeEventFilter>

namespace qinglan::platform {

// While one lives, a top-level window of the program whose window on the
// display another client destroyed is closed as the window manager's close
// closes it: a window that may be closed goes (the main window's going ends
// the program), a dialog gives the answer of its close, a window that refuses
// to close stays. Made on the UI thread once the application object exists.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    DestroyedWindowWatch();
    ~DestroyedWindowWatch() override;
    DestroyedWindowWatch(const DestroyedWindowWatch&) = delete;
    DestroyedWindowWatch& operator=(const DestroyedWindowWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

}  // namespace qinglan::platform
