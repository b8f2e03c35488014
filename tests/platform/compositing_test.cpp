// Whether a compositing manager runs, asked of a real (virtual) X display:
// without one, then with xcompmgr on it. The test runs itself as a child on
// the display, which answers through its exit status.
#include "platform/runtime/compositing.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>
#include <string>

#include "helpers/virtual_display.h"

extern char** environ;

namespace qinglan::platform {
namespace {

constexpr char kChildVariable[] = "QINGLAN_COMPOSITING_CHILD";

// The child's answer on that display: 1 when a compositing manager runs.
int AskOnDisplay(const std::string& display) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string command = std::string(kChildVariable) + "=1 QT_QPA_PLATFORM=xcb DISPLAY=" + display + " /proc/" +
                                std::to_string(::getpid()) + "/exe --gtest_filter=" + test->test_suite_name() + "." +
                                test->name() + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Compositing, TheXServerSaysWhetherACompositingManagerRuns) {
    if (std::getenv(kChildVariable)) std::exit(CompositingManagerRuns() ? 1 : 0);
    const testing::VirtualDisplay display(320, 200, true);  // a window manager, which is no compositor
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    EXPECT_EQ(AskOnDisplay(display.Name()), 0);

    pid_t compositor = -1;
    char* argv[] = {const_cast<char*>("xcompmgr"), const_cast<char*>("-d"), const_cast<char*>(display.Name().c_str()),
                    nullptr};
    ASSERT_EQ(posix_spawnp(&compositor, "xcompmgr", nullptr, nullptr, argv, environ), 0);
    // It takes the selection as soon as it has started.
    int answer = 0;
    QElapsedTimer clock;
    clock.start();
    while ((answer = AskOnDisplay(display.Name())) != 1 && clock.elapsed() < 5000) QThread::msleep(50);
    EXPECT_EQ(answer, 1);
    ::kill(compositor, SIGTERM);
    ::waitpid(compositor, nullptr, 0);
}

}  // namespace
}  // namespace qinglan::platform
