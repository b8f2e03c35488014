// The program's end as a process ends: its engine ends with it, and a program
// started right afterwards starts cleanly with an engine of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/engine_test_support.h"
#include "helpers/temp_folder.h"

extern char** environ;

namespace qinglan {
namespace {

using namespace std::chrono_literals;

// One run of the test program (see tests/program_host), on Qt's offscreen
// platform, with its data in `home`.
class ProgramProcess {
public:
    explicit ProgramProcess(const std::string& home) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        output_ = out[0];
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::vector<std::string> environment{
            "XDG_DATA_HOME=" + home, "QT_QPA_PLATFORM=offscreen",
            "QINGLAN_TEST_CONFIGURATION=下载器标题<结束测试>下载器标题\r\n网页地址<http://127.0.0.1:9/page>网页地址"};
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0)
                environment.push_back(text);
        }
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        std::string path = std::string(QINGLAN_BINARY_DIR) + "/tests/qinglan_test_program";
        char* argv[] = {path.data(), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
    }
    ~ProgramProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) ::close(output_);
    }

    // Waits (a minute at most) for the main window: true once it has shown.
    bool WaitForFirstPage() {
        std::string line;
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < giveUp) {
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            char c;
            if (::read(output_, &c, 1) != 1) return false;
            if (c != '\n') {
                line += c;
                continue;
            }
            std::istringstream words(line);
            std::string word;
            if (words >> word && word == "shown" && words >> engine_ >> port_) return true;
            line.clear();
        }
        return false;
    }
    // Ends it as the desktop session's end does, and waits for it; its exit code.
    int End() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t Pid() const { return pid_; }
    pid_t Engine() const { return engine_; }
    int Port() const { return port_; }

private:
    pid_t pid_ = 0;
    int output_ = -1;
    bool ended_ = false;
    pid_t engine_ = 0;
    int port_ = 0;
};

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0; }

TEST(ProgramEnd, TheEngineEndsWithTheProgramAndARestartStartsCleanly) {
    testing::HoldProgramPortsLock();  // its first choice of port is the program's fixed one
    testing::TempFolder home;
    ProgramProcess first(home.Path().string());
    ASSERT_GT(first.Pid(), 0);
    ASSERT_TRUE(first.WaitForFirstPage());
    ASSERT_GT(first.Engine(), 0);
    EXPECT_TRUE(ProcessExists(first.Engine()));

    EXPECT_EQ(first.End(), 0);
    // The engine was a child of the program: gone with it (the end state is
    // asked for, with a generous limit, not a time).
    for (int i = 0; i < 100 && ProcessExists(first.Engine()); ++i) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ProcessExists(first.Engine()));

    // Right afterwards: a clean start, on the same port when that was the fixed one.
    ProgramProcess second(home.Path().string());
    ASSERT_TRUE(second.WaitForFirstPage());
    EXPECT_NE(second.Engine(), first.Engine());
    EXPECT_TRUE(ProcessExists(second.Engine()));
    if (first.Port() == 7022) {
        EXPECT_EQ(second.Port(), 7022);
    }
    EXPECT_EQ(second.End(), 0);
}

}  // namespace
}  // namespace qinglan
