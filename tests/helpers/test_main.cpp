// Runs the tests inside a Qt application on the offscreen platform, so that
// windows, timers and queued calls work as they do in the program.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/runtime/form_holder.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The forms the tests build go before the application does, as in the program.
    qinglan::platform::FormOwner forms;
    return RUN_ALL_TESTS();
}
