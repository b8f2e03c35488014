#include "platform/runtime/destroyed_window_watch.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qinglan::platform {

DestroyedWindowWatch::DestroyedWindowWatch() { QCoreApplication::instance()->installNativeEventFilter(this); }

DestroyedWindowWatch::~DestroyedWindowWatch() {
    if (QCoreApplication* application = QCoreApplication::instance()) application->removeNativeEventFilter(this);
}

bool DestroyedWindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The high bit marks an event that a client sent, not the server.
    if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
    const xcb_window_t destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
    // A window the program destroyed itself has left its widget by now (or the
    // widget has gone), so only a window destroyed by another client matches.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->internalWinId() != destroyed) continue;
        // Closed once the event's own handling is over: the close may run a
        // handler, or end a dialog's loop.
        QTimer::singleShot(0, window, [window = QPointer<QWidget>(window)] {
            if (window) window->close();
        });
    }
    return false;
}

}  // namespace qinglan::platform
