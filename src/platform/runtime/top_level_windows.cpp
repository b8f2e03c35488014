#include "platform/runtime/top_level_windows.h"

#include <QPointer>
#include <QVariant>

#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

constexpr char kIdProperty[] = "qinglanWindowId";
constexpr char kClassNameProperty[] = "qinglanClassName";

struct WindowEntry {
    QPointer<QWidget> window;
};

HandleRegistry<WindowEntry>& Windows() {
    static HandleRegistry<WindowEntry> windows;
    return windows;
}

}  // namespace

WindowId IdOfWindow(QWidget* window) {
    if (!window) return 0;
    return CallOnUiThread([window]() -> WindowId {
        const QVariant given = window->property(kIdProperty);
        if (given.isValid()) return given.value<WindowId>();
        const WindowId id = Windows().Add(std::make_shared<WindowEntry>(WindowEntry{window}));
        window->setProperty(kIdProperty, QVariant::fromValue(id));
        QObject::connect(window, &QObject::destroyed, [id] { Windows().Remove(id); });
        return id;
    });
}

QWidget* WindowOfId(WindowId id) {
    const std::shared_ptr<WindowEntry> entry = Windows().Find(id);
    return entry ? CallOnUiThread([&] { return entry->window.data(); }) : nullptr;
}

void SetWindowClassName(QWidget* window, const std::string& className) {
    if (!window) return;
    RunOnUiThread([&] { window->setProperty(kClassNameProperty, QByteArray::fromStdString(className)); });
}

std::string WindowClassName(QWidget* window) {
    if (!window) return {};
    return CallOnUiThread([&] { return window->property(kClassNameProperty).toByteArray().toStdString(); });
}

}  // namespace qinglan::platform
