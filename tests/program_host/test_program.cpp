// The program as the tests run it in a process of its own, so that its end is
// the end of a process. What a build carries comes from the environment here:
// QINGLAN_TEST_CONFIGURATION is the configuration text (UTF-8, lines joined by
// CR LF) and QINGLAN_TEST_ENDPOINTS holds "name=address" lines. When its main
// window shows, it writes "shown ENGINE_PID RPC_PORT" on standard output.
#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "app/common/program_values.h"
#include "app/engine/engine_process.h"
#include "app/startup/program_entry.h"
#include "base/gbk.h"
#include "helpers/test_configuration.h"

namespace {

class FirstPageReporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!reported_ && event->type() == QEvent::Show && watched->objectName() == "MainWindow" &&
            watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
            reported_ = true;
            std::printf("shown %ld %s\n", qinglan::EngineProcessId(), qinglan::EngineRpcClient.RpcPort.c_str());
            std::fflush(stdout);
        }
        return false;
    }

private:
    bool reported_ = false;
};

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    qinglan::testing::SetConfigurationText(qinglan::Utf8ToGbk(Environment("QINGLAN_TEST_CONFIGURATION")));
    std::istringstream endpoints(Environment("QINGLAN_TEST_ENDPOINTS"));
    for (std::string line; std::getline(endpoints, line);) {
        const size_t equals = line.find('=');
        if (equals != std::string::npos) qinglan::testing::SetEndpoint(line.substr(0, equals), line.substr(equals + 1));
    }
    FirstPageReporter reporter;
    app.installEventFilter(&reporter);
    return qinglan::ProgramEntry();
}
