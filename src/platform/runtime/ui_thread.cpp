/*
 * Finds out whether the caller runs on the application object's thread and carries work over to
 * that thread, waiting until it has run.
 */
#include "platform/runtime/ui_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace qinglan::platform {

bool IsUiThread() {
    const auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& work) {
    // Without an application object nothing can receive the work, so it runs on the caller's
    // thread.
    if (IsUiThread() || !QCoreApplication::instance()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

void ProcessPendingMessages() {
    if (IsUiThread()) QCoreApplication::processEvents();
}

}  // namespace qinglan::platform
