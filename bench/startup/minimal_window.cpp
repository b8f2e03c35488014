// The yardstick: a minimal Qt Widgets program, built with the program's flags
// and linking Qt Widgets alone, that shows one empty window of the main
// window's size.
#include <QApplication>
#include <QWidget>

#include "startup/first_frame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    WatchForFirstFrame("MinimalWindow", [] { QCoreApplication::quit(); });
    QWidget window;
    window.setObjectName("MinimalWindow");
    window.resize(854, 480);
    window.show();
    return QApplication::exec();
}
