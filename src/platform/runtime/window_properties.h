// Named properties of a window (SetPropA, GetPropA, RemovePropA): dynamic
// properties of the window's object under the same names. A property that
// holds an object holds it weakly, so it reads as none once that object is gone.
#pragma once

#include <QObject>

#include <cstdint>

namespace qinglan::platform {

void SetWindowProp(QObject* window, const char* name, QObject* value);
void SetWindowProp(QObject* window, const char* name, std::int64_t value);

// The object the property holds; nullptr when there is none or it is gone.
QObject* WindowPropObject(const QObject* window, const char* name);

// The number the property holds; 0 when there is none.
std::int64_t WindowPropNumber(const QObject* window, const char* name);

bool HasWindowProp(const QObject* window, const char* name);

void RemoveWindowProp(QObject* window, const char* name);

}  // namespace qinglan::platform
