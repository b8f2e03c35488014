#include "helpers/program_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <thread>
#include <utility>

extern char** environ;

namespace qinglan::testing {
namespace {

using Clock = std::chrono::steady_clock;

bool Named(const std::string& entry, const char* name) { return entry.rfind(name, 0) == 0; }

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::vector<std::string> Environment(const ProgramOptions& options) {
    std::vector<std::string> entries{"QINGLAN_TEST_CONFIGURATION=" + options.configuration,
                                     "QINGLAN_TEST_ENDPOINTS=" + Lines(options.endpoints),
                                     "QINGLAN_TEST_TIMER_PERIODS=" + Lines(options.timerPeriods)};
    if (!options.home.empty()) entries.push_back("XDG_DATA_HOME=" + options.home);
    entries.push_back(options.display.empty() ? "QT_QPA_PLATFORM=offscreen" : "DISPLAY=" + options.display);
    entries.insert(entries.end(), options.environment.begin(), options.environment.end());
    // The program's own display, platform and data folder, never the test's.
    std::vector<std::string> ownNames{"QT_QPA_PLATFORM=", "DISPLAY=", "XDG_DATA_HOME="};
    for (const std::string& name : options.unset) ownNames.push_back(name + "=");
    for (const std::string& entry : entries) ownNames.push_back(entry.substr(0, entry.find('=') + 1));
    for (char** entry = environ; *entry; ++entry) {
        bool own = false;
        for (const std::string& name : ownNames) own = own || Named(*entry, name.c_str());
        if (!own) entries.emplace_back(*entry);
    }
    return entries;
}

}  // namespace

ProgramProcess::ProgramProcess(const ProgramOptions& options) {
    int out[2], in[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    output_ = out[0];
    input_ = in[1];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    std::vector<std::string> environment = Environment(options);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = std::string(QINGLAN_BINARY_DIR) + "/tests/qinglan_test_program";
    char* argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
}

ProgramProcess::~ProgramProcess() {
    if (pid_ > 0 && !ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
    if (input_ >= 0) ::close(input_);
}

std::optional<std::string> ProgramProcess::WaitForLine(const std::string& word, std::chrono::milliseconds limit) {
    const std::string prefix = word + " ";
    const auto giveUp = Clock::now() + limit;
    while (Clock::now() < giveUp) {
        pollfd ready{output_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        char c;
        if (::read(output_, &c, 1) != 1) return std::nullopt;
        if (c != '\n') {
            pending_ += c;
            continue;
        }
        const std::string line = std::exchange(pending_, std::string());
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    }
    return std::nullopt;
}

bool ProgramProcess::WaitForLineSaying(const std::string& word, const std::string& rest,
                                       std::chrono::milliseconds limit) {
    const auto giveUp = Clock::now() + limit;
    for (auto left = limit; left.count() > 0;
         left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - Clock::now())) {
        const std::optional<std::string> line = WaitForLine(word, left);
        if (!line) return false;
        if (*line == rest) return true;
    }
    return false;
}

bool ProgramProcess::WaitForFirstPage() {
    const std::optional<std::string> shown = WaitForLine("shown");
    if (!shown) return false;
    std::istringstream words(*shown);
    return static_cast<bool>(words >> engine_ >> port_);
}

void ProgramProcess::Send(const std::string& command) {
    const std::string line = command + "\n";
    [[maybe_unused]] const ssize_t written = ::write(input_, line.data(), line.size());
}

int ProgramProcess::End() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds limit) {
    const auto giveUp = Clock::now() + limit;
    do {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < giveUp);
    return std::nullopt;
}

bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0; }

bool WaitForProcessGone(pid_t pid, std::chrono::milliseconds limit) {
    const auto giveUp = Clock::now() + limit;
    while (ProcessExists(pid) && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !ProcessExists(pid);
}

}  // namespace qinglan::testing
