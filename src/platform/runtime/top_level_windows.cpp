/*
 * Gives each top-level window a lasting id from a shared handle registry and stores it as a
 * property on the window, so naming the window again returns the same id. An application event
 * filter names each window on its Show event, and the public calls name windows on demand. Every
 * access to a widget goes through the UI thread, and destroying a window drops its entry from the
 * registry.
 */
#include "platform/runtime/top_level_windows.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>

#include <algorithm>

#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

constexpr char kIdProperty[] = "qinglanWindowId";
constexpr char kClassNameProperty[] = "qinglanClassName";

struct WindowEntry {
    // Watched through a QPointer, so a window destroyed while its entry is still held reads as
    // null.
    QPointer<QWidget> window;
};

HandleRegistry<WindowEntry>& Windows() {
    static HandleRegistry<WindowEntry> windows;
    return windows;
}

WindowId NameWindow(QWidget* window);

// Names every top-level window as it first shows, so that the order of the ids
// follows the order in which windows come up, whoever made them.
class NameOnFirstShow : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow()) NameWindow(widget);
        }
        // Returning false lets the Show event go on to the window; the filter only watches.
        return false;
    }
};

// Set up with the application, before any window can show.
void WatchWindowsShowing() {
    QCoreApplication* application = QCoreApplication::instance();
    auto* filter = new NameOnFirstShow;
    filter->setParent(application);
    application->installEventFilter(filter);
}
Q_COREAPP_STARTUP_FUNCTION(WatchWindowsShowing)

// UI thread only.
WindowId NameWindow(QWidget* window) {
    const QVariant given = window->property(kIdProperty);
    // An id already stored on the window is returned as is, which keeps each window's id fixed
    // however often it is named.
    if (given.isValid()) return given.value<WindowId>();
    const WindowId id = Windows().Add(std::make_shared<WindowEntry>(WindowEntry{window}));
    window->setProperty(kIdProperty, QVariant::fromValue(id));
    // Destroying the widget removes its entry, so its id then finds nothing in WindowOfId.
    QObject::connect(window, &QObject::destroyed, [id] { Windows().Remove(id); });
    return id;
}

}  // namespace

WindowId IdOfWindow(QWidget* window) {
    if (!window) return 0;
    return CallOnUiThread([window] { return NameWindow(window); });
}

QWidget* WindowOfId(WindowId id) {
    const std::shared_ptr<WindowEntry> entry = Windows().Find(id);
    // The registry lookup runs on the calling thread; only reading the QPointer moves to the UI
    // thread.
    return entry ? CallOnUiThread([&] { return entry->window.data(); }) : nullptr;
}

std::vector<WindowId> TopLevelWindowIds() {
    return CallOnUiThread([] {
        std::vector<WindowId> ids;
        if (!qApp) return ids;
        for (QWidget* window : QApplication::topLevelWidgets()) ids.push_back(NameWindow(window));
        std::sort(ids.begin(), ids.end());
        return ids;
    });
}

void SetWindowClassName(QWidget* window, const std::string& className) {
    if (!window) return;
    RunOnUiThread([&] {
        window->setProperty(kClassNameProperty, QByteArray::fromStdString(className));
        NameWindow(window);
    });
}

std::string WindowClassName(QWidget* window) {
    if (!window) return {};
    return CallOnUiThread([&] { return window->property(kClassNameProperty).toByteArray().toStdString(); });
}

}  // namespace qinglan::platform
