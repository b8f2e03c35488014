/*
 * Spawns the test program with pipes for its standard input and output and an in-memory file for
 * its standard error. ReadLine polls the output a byte at a time and keeps every complete line in
 * lines_. WaitForLine, WaitForLineSaying, WaitForFirstPage and CountLines all read through it. End
 * and WaitForExit look at the child's end with WNOWAIT and only set ended_, leaving the reaping to
 * the destructor. The free functions check other processes through /proc.
 */
#include "helpers/program_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    // Each value gets a newline after it: endpoints {"a=1","b=2"} give "a=1\nb=2\n".
    std::vector<std::string> entries{"QINGLAN_TEST_CONFIGURATION=" + options.configuration,
                                     "QINGLAN_TEST_ENDPOINTS=" + Lines(options.endpoints),
                                     "QINGLAN_TEST_TIMER_PERIODS=" + Lines(options.timerPeriods)};
    if (!options.home.empty()) entries.push_back("XDG_DATA_HOME=" + options.home);
    entries.push_back(options.display.empty() ? "QT_QPA_PLATFORM=offscreen" : "DISPLAY=" + options.display);
    entries.insert(entries.end(), options.environment.begin(), options.environment.end());
    // The program's own display, platform and data folder, never the test's.
    std::vector<std::string> ownNames{"QT_QPA_PLATFORM=", "DISPLAY=", "XDG_DATA_HOME="};
    for (const std::string& name : options.unset) ownNames.push_back(name + "=");
    // Every name this list sets, up to and including '=', is left out of the inherited
    // environment, so the options win over the test's own variables.
    for (const std::string& entry : entries) ownNames.push_back(entry.substr(0, entry.find('=') + 1));
    for (char** entry = environ; *entry; ++entry) {
        bool own = false;
        for (const std::string& name : ownNames) own = own || Named(*entry, name.c_str());
        if (!own) entries.emplace_back(*entry);
    }
    return entries;
}

// The wait status of a child whose end waitid reported.
int WaitStatus(const siginfo_t& info) {
    // Rebuilds the status waitpid would give, so the W* macros work: an exit code goes in the high
    // byte, a signal in the low bits with the core flag when dumped.
    if (info.si_code == CLD_EXITED) return W_EXITCODE(info.si_status, 0);
    return W_EXITCODE(0, info.si_status) | (info.si_code == CLD_DUMPED ? WCOREFLAG : 0);
}

// Waits for the child's end without reaping it; its wait status, nothing when
// it has not ended (`wait` false: at once).
std::optional<int> EndOf(pid_t pid, bool wait) {
    siginfo_t info{};
    // WNOWAIT leaves the child unreaped for later calls and the destructor's waitpid; EINTR
    // retries, other errors give nothing.
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | (wait ? 0 : WNOHANG)) != 0)
        if (errno != EINTR) return std::nullopt;
    // With WNOHANG and a child still running, waitid returns 0 but leaves si_pid zero.
    if (info.si_pid != pid) return std::nullopt;
    return WaitStatus(info);
}

}  // namespace

ProgramProcess::ProgramProcess(const ProgramOptions& options) {
    int out[2], in[2];
    // On failure the object keeps pid_ 0 and no descriptors; CLOEXEC keeps the test's pipe ends
    // out of the child, where only the dup2 copies remain.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    output_ = out[0];
    input_ = in[1];
    // A memfd keeps everything written and can be read back at any time; if it cannot be made, the
    // child keeps the test's standard error.
    errors_ = ::memfd_create("program-errors", MFD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    if (errors_ >= 0) posix_spawn_file_actions_adddup2(&actions, errors_, 2);
    if (!options.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    std::vector<std::string> environment = Environment(options);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = std::string(QINGLAN_BINARY_DIR) + "/tests/qinglan_test_program";
    char* argv[] = {path.data(), nullptr};
    // A failed spawn leaves pid_ 0, so the destructor neither kills nor waits.
    if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(in[0]);
}

ProgramProcess::~ProgramProcess() {
    // A failed test shows what the program reported and, when it still runs
    // (a wait that ran out), where each of its threads stands.
    if (::testing::Test::HasFailure()) {
        std::string reported;
        for (const std::string& line : lines_) reported += line + "\n";
        std::fprintf(stderr, "-- what the program reported:\n%s", reported.c_str());
        // gdb is only run on a program that has not ended; each header is flushed so it comes
        // before the shell's output.
        if (pid_ > 0 && !ended_ && !EndOf(pid_, false)) {
            std::fprintf(stderr, "-- its threads:\n");
            std::fflush(stderr);
            const std::string where =
                "timeout 60 gdb -p " + std::to_string(pid_) + " -batch -ex 'thread apply all bt 30' 1>&2 2>/dev/null";
            if (std::system(where.c_str()) != 0) std::fprintf(stderr, "(gdb could not tell)\n");
            // A child it waits for (a helper that never answered) holds it as
            // surely as a thread of its own.
            std::fprintf(stderr, "-- its children:\n");
            std::fflush(stderr);
            const std::string children = "for child in $(ps -o pid= --ppid " + std::to_string(pid_) +
                                         "); do ps -o pid=,stat=,args= -p $child; timeout 60 gdb -p $child -batch "
                                         "-ex 'thread apply all bt 30' 2>/dev/null; done 1>&2";
            if (std::system(children.c_str()) != 0) std::fprintf(stderr, "(ps could not tell)\n");
        }
    }
    if (pid_ > 0) {
        // A program already seen ending is only reaped, never signalled.
        if (!ended_) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    const std::string errors = ErrorOutput();
    if (!errors.empty()) std::fprintf(stderr, "-- the program's standard error:\n%s", errors.c_str());
    if (output_ >= 0) ::close(output_);
    if (input_ >= 0) ::close(input_);
    if (errors_ >= 0) ::close(errors_);
}

bool ProgramProcess::ReadLine(std::string& line, Clock::time_point giveUp) {
    while (Clock::now() < giveUp) {
        pollfd ready{output_, POLLIN, 0};
        // 50 ms polls let the deadline be checked even when nothing comes.
        if (::poll(&ready, 1, 50) <= 0) continue;
        char c;
        if (::read(output_, &c, 1) != 1) return false;
        if (c != '\n') {
            pending_ += c;
            continue;
        }
        // A partial line stays in pending_ across calls and timeouts until its newline arrives.
        line = std::exchange(pending_, std::string());
        lines_.push_back(line);
        return true;
    }
    return false;
}

std::optional<std::string> ProgramProcess::WaitForLine(const std::string& word, std::chrono::milliseconds limit) {
    const std::string prefix = word + " ";
    const auto giveUp = Clock::now() + limit;
    for (std::string line; ReadLine(line, giveUp);) {
        if (line == word) return std::string();
        // E.g. for word "shown", the line "shown 1234 6800" gives "1234 6800", while "shownx"
        // matches neither test.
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

int ProgramProcess::CountLines(const std::string& word) {
    // The output ends with the program (nothing else holds its pipe).
    for (std::string line; ReadLine(line, Clock::now() + std::chrono::seconds(10));) {}
    int count = 0;
    for (const std::string& line : lines_) count += line == word || line.rfind(word + " ", 0) == 0;
    return count;
}

std::string ProgramProcess::ErrorOutput() const {
    std::string text;
    char chunk[4096];
    for (off_t at = 0;;) {
        // pread leaves the shared file position alone, so the child's writes keep going at the
        // end; with no file the text is empty.
        const ssize_t got = errors_ < 0 ? 0 : ::pread(errors_, chunk, sizeof chunk, at);
        if (got <= 0) return text;
        text.append(chunk, static_cast<size_t>(got));
        at += got;
    }
}

bool ProgramProcess::WaitForFirstPage() {
    const std::optional<std::string> shown = WaitForLine("shown");
    if (!shown) return false;
    std::istringstream words(*shown);
    // The "shown" line carries the engine's process id, then its port; false when either is
    // missing or not a number.
    return static_cast<bool>(words >> engine_ >> port_);
}

void ProgramProcess::Send(const std::string& command) {
    const std::string line = command + "\n";
    [[maybe_unused]] const ssize_t written = ::write(input_, line.data(), line.size());
}

int ProgramProcess::End() {
    ::kill(pid_, SIGTERM);
    const std::optional<int> status = EndOf(pid_, true);
    ended_ = true;
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

std::optional<int> ProgramProcess::WaitForExit(std::chrono::milliseconds limit) {
    const auto giveUp = Clock::now() + limit;
    do {
        if (const std::optional<int> status = EndOf(pid_, false)) {
            ended_ = true;
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (Clock::now() < giveUp);
    return std::nullopt;
}

namespace {

// A process that has ended but is not yet reaped counts as gone.
bool Ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter comes after the command name's closing parenthesis and a blank; searching
    // from the end copes with names that hold ')'.
    const size_t nameEnd = line.rfind(')');
    return nameEnd != std::string::npos && nameEnd + 2 < line.size() &&
           (line[nameEnd + 2] == 'Z' || line[nameEnd + 2] == 'X');
}

}  // namespace

// kill with signal 0 only checks that the id can be signalled, which a zombie still can, hence the
// state check.
bool ProcessExists(pid_t pid) { return ::kill(pid, 0) == 0 && !Ended(pid); }

bool WaitForProcessGone(pid_t pid, std::chrono::milliseconds limit) {
    const auto giveUp = Clock::now() + limit;
    while (ProcessExists(pid) && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !ProcessExists(pid);
}

std::vector<pid_t> ProcessesNaming(const std::string& text) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        // cmdline holds the arguments separated by NUL bytes and is read whole as raw bytes.
        const std::string commandLine((std::istreambuf_iterator<char>(file)), {});
        if (commandLine.find(text) != std::string::npos) found.push_back(std::stoi(name));
    }
    return found;
}

}  // namespace qinglan::testing
