#include "helpers/program_startup_fixture.h"

#include <QApplication>

#include "app/startup/loading_window.h"
#include "base/gbk.h"
#include "helpers/engine_test_support.h"
#include "helpers/test_configuration.h"
#include "platform/runtime/test_hooks.h"

namespace qinglan::testing {

void ProgramStartupTest::SetUp() {
    // The program's first choice of ports is its fixed one, which test
    // programs of other checkouts on this machine may want as well.
    HoldProgramPortsLock();
    home_.UseAsAppData();
    platform::TestHooks().messageBox = [this](const Text& text, const Text& title, int) {
        messages_.push_back(title + "|" + text);
        return 1;
    };
    platform::TestHooks().endProgram = [this](int code) {
        endCode_ = code;
        // Every window goes, as with the process; the loading window takes no
        // close request but the program's own.
        QApplication::closeAllWindows();
        LoadingWindow().Destroy();
    };
    platform::TestHooks().shellOpen = [this](const Text& target) { opened_.push_back(target); };
}

void ProgramStartupTest::TearDown() { platform::TestHooks() = {}; }

void ProgramStartupTest::Configure(const char* title, const char* packageName, const Text& scrambledId,
                                   const char* webPage, const char* documentKind) {
    Text text;
    const auto line = [&text](const char* key, const Text& value) {
        if (value.empty()) return;
        if (!text.empty()) text += "\r\n";
        text += Gbk(key) + "<" + value + ">" + Gbk(key);
    };
    line("下载器标题", Utf8ToGbk(title));
    line("下载器文件名", Utf8ToGbk(packageName));
    line("下载地址", scrambledId);
    line("网页地址", Utf8ToGbk(webPage));
    line("文档名称", Utf8ToGbk(documentKind));
    SetConfigurationText(text);
}

}  // namespace qinglan::testing
