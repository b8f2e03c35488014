#include "startup/first_frame.h"

#include <QApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <chrono>
#include <cstdio>

namespace {

long long MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

class FirstFrameWatch : public QObject {
public:
    FirstFrameWatch(const char* windowName, void (*end)()) : windowName_(windowName), end_(end) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The top-level window is painted first and its children after it, all
        // in one pass that ends with the frame handed to the platform; a call
        // queued now runs once that pass is over.
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && watched->objectName() == windowName_) {
            seen_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::printf("painted %lld\n", MonotonicNs());
                    std::fflush(stdout);
                    end_();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QString windowName_;
    void (*end_)();
    bool seen_ = false;
};

}  // namespace

void WatchForFirstFrame(const char* windowName, void (*end)()) {
    auto* watch = new FirstFrameWatch(windowName, end);
    watch->setParent(qApp);
    qApp->installEventFilter(watch);
}
