/*
 * Stores window properties as Qt dynamic properties: objects wrapped in a QPointer, so that a
 * deleted object reads back as nullptr, and numbers as qint64. Every function accepts a null
 * window and then does nothing or returns the empty answer.
 */
#include "platform/runtime/window_properties.h"

#include <QPointer>
#include <QVariant>

namespace qinglan::platform {

void SetWindowProp(QObject* window, const char* name, QObject* value) {
    if (window) window->setProperty(name, QVariant::fromValue(QPointer<QObject>(value)));
}

void SetWindowProp(QObject* window, const char* name, std::int64_t value) {
    if (window) window->setProperty(name, QVariant::fromValue<qint64>(value));
}

QObject* WindowPropObject(const QObject* window, const char* name) {
    if (!window) return nullptr;
    const QVariant value = window->property(name);
    if (!value.canConvert<QPointer<QObject>>()) return nullptr;
    return value.value<QPointer<QObject>>().data();
}

std::int64_t WindowPropNumber(const QObject* window, const char* name) {
    if (!window) return 0;
    bool ok = false;
    // When the property is missing or cannot be read as a number, toLongLong clears ok, and 0 is
    // returned instead of whatever number came back.
    const qint64 number = window->property(name).toLongLong(&ok);
    return ok ? number : 0;
}

// isValid is false only for a property never set or removed, so one holding a vanished object
// still counts as present.
bool HasWindowProp(const QObject* window, const char* name) { return window && window->property(name).isValid(); }

void RemoveWindowProp(QObject* window, const char* name) {
    // Setting an invalid value removes a dynamic property.
    if (window) window->setProperty(name, QVariant());
}

}  // namespace qinglan::platform
