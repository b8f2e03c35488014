/*
 * Attaches a routine to a widget through an event-filter object that the widget owns, so the
 * filter is destroyed along with it. The filter hands every event to the routine and then lets it
 * through. RemoveSubclass detaches the filter and deletes it.
 */
#include "platform/runtime/window_subclass.h"

namespace qinglan::platform {
namespace {

class WindowSubclass : public QObject {
public:
    WindowSubclass(QWidget* window, WindowProcedure procedure)
        : QObject(window), window_(window), procedure_(std::move(procedure)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            // A copy: the procedure may undo this subclassing, which deletes this object.
            const WindowProcedure procedure = procedure_;
            procedure(window_, event);
        }
        // Returning false lets every event reach the window's own handlers after the routine.
        return false;
    }

private:
    QWidget* window_;
    WindowProcedure procedure_;
};

}  // namespace

QObject* SubclassWindow(QWidget* window, WindowProcedure procedure) {
    if (!window) return nullptr;
    auto* subclass = new WindowSubclass(window, std::move(procedure));
    window->installEventFilter(subclass);
    return subclass;
}

void RemoveSubclass(QWidget* window, QObject* subclass) {
    if (!subclass) return;
    // With a null window the filter is not detached, but the subclass is still deleted.
    if (window) window->removeEventFilter(subclass);
    delete subclass;
}

}  // namespace qinglan::platform
