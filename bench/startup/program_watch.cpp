// Linked into the program's own entry (src/app/main.cpp) to make the
// benchmark's program: the first-frame watch on its main window, set as soon
// as the application object exists.
#include <QCoreApplication>

#include "platform/runtime/program.h"
#include "startup/first_frame.h"

namespace {

void WatchTheMainWindow() {
    // Ends as the program does, its engine with it.
    WatchForFirstFrame("MainWindow", [] { qinglan::platform::EndProgram(0); });
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(WatchTheMainWindow)
