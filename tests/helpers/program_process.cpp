#include "helpers/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

extern char** environ;

namespace qinglan::testing {

using namespace std::chrono_literals;

ProgramProcess::ProgramProcess(const std::string& home, const std::string& endpoints) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    output_ = out[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> environment{
        "XDG_DATA_HOME=" + home, "QT_QPA_PLATFORM=offscreen", "QINGLAN_TEST_ENDPOINTS=" + endpoints,
        "QINGLAN_TEST_CONFIGURATION=下载器标题<结束测试>下载器标题\r\n网页地址<http://127.0.0.1:9/page>网页地址"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (text.rfind("XDG_DATA_HOME=", 0) != 0 && text.rfind("QT_QPA_PLATFORM=", 0) != 0 &&
            text.rfind("QINGLAN_TEST_", 0) != 0)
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

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
}

bool ProgramProcess::WaitForFirstPage() {
    std::string line;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (output_ >= 0 && std::chrono::steady_clock::now() < giveUp) {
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

void ProgramProcess::AskToEnd() {
    if (pid_ > 0 && !ended_) ::kill(pid_, SIGTERM);
}

int ProgramProcess::End() {
    if (pid_ <= 0 || ended_) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0; }

}  // namespace qinglan::testing
