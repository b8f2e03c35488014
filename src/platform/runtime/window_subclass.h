// Subclassing a window: a routine that sees the window's events, standing in
// for replacing its window procedure. The routine sees each event before the
// window's own handlers and never takes it away from them. For moves, resizes,
// shows, hides and state changes Qt has already applied the change by then, so
// the routine sees the window as its handlers will.
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <functional>

namespace qinglan::platform {

using WindowProcedure = std::function<void(QWidget* window, QEvent* event)>;

// Puts `procedure` in front of the window's event handling. Returns the object
// that stands for the subclassing: pass it to RemoveSubclass to undo it. It
// belongs to the window and goes away with it.
QObject* SubclassWindow(QWidget* window, WindowProcedure procedure);

// Undoes a subclassing made by SubclassWindow.
void RemoveSubclass(QWidget* window, QObject* subclass);

}  // namespace qinglan::platform
