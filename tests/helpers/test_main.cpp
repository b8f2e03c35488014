// Runs the tests inside a Qt application on the offscreen platform, so that
// windows, timers and queued calls work as they do in the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/runtime/form_holder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tests' displays belong to no desktop session, so they have no
    // session bus. Left to look for one, every program shown on them (Qt's
    // accessibility asks the bus as the first widget gets its text) forks a
    // helper to start a bus and blocks its window thread until that helper has
    // answered. On a busy machine that wait has held a sanitized program for
    // over a minute. An address that answers at once with "no bus" spares them
    // the search.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
    QApplication app(argc, argv);
    // The forms the tests build go before the application does, as in the program.
    qinglan::platform::FormOwner forms;
    return RUN_ALL_TESTS();
}
