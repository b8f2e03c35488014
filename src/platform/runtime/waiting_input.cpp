#include "platform/runtime/waiting_input.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QObject>

#include "platform/runtime/ui_thread.h"

namespace qinglan::platform {
namespace {

// The mouse-button and keyboard events: what counts as waiting input.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return true;
        default:
            return false;
    }
}

// Notes whether any user input reached any object while it is installed.
class InputWatcher : public QObject {
public:
    bool sawInput = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (IsUserInput(event->type())) sawInput = true;
        return false;
    }
};

}  // namespace

void ProcessPendingMessagesOnInput() {
    if (!IsUiThread()) return;
    QCoreApplication* application = QCoreApplication::instance();
    InputWatcher watcher;
    application->installEventFilter(&watcher);
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    application->removeEventFilter(&watcher);
    if (watcher.sawInput) QCoreApplication::processEvents();
}

}  // namespace qinglan::platform
