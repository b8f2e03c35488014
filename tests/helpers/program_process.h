// The test program (tests/program_host) in a process of its own: started with
// its data folder and what its build would carry, watched through the lines it
// writes, driven through the commands it reads, and ended or waited for.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qinglan::testing {

struct ProgramOptions {
    std::string home;                       // its XDG_DATA_HOME; empty: none
    std::string configuration;              // the configuration text (UTF-8, lines joined by CR LF)
    std::vector<std::string> endpoints;     // "name=address"
    std::vector<std::string> timerPeriods;  // "timer=milliseconds"
    std::string display;                    // an X display (":N"); empty: Qt's offscreen platform
    std::vector<std::string> environment;   // further "NAME=value" entries
    std::vector<std::string> unset;         // names of the test's variables it does not get
    std::string folder;                     // the folder it starts in; empty: the test's
};

class ProgramProcess {
public:
    explicit ProgramProcess(const ProgramOptions& options);
    ~ProgramProcess();  // kills it when it still runs
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Waits up to `limit` for a line of output that is `word`, or begins with
    // `word` and a blank; the rest of that line, nothing when none came (or
    // the program ended).
    std::optional<std::string> WaitForLine(const std::string& word,
                                           std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits up to `limit` for a line that is `word`, a blank and `rest`; true
    // once it came.
    bool WaitForLineSaying(const std::string& word, const std::string& rest,
                           std::chrono::milliseconds limit = std::chrono::seconds(60));
    // Waits (a minute at most) for the main window: true once it has shown.
    bool WaitForFirstPage();
    // One command on its standard input (see tests/program_host).
    void Send(const std::string& command);

    // Ends it as the desktop session's end does, and waits for it; its exit code.
    int End();
    // Waits up to `limit` for it to end by itself: its wait status, nothing
    // while it still runs.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit);
    // Once it has ended: how many lines of its whole output were `word` or
    // began with `word` and a blank.
    int CountLines(const std::string& word);
    // What it wrote to its standard error so far (it also goes to the test's
    // own when the object goes).
    std::string ErrorOutput() const;

    pid_t Pid() const { return pid_; }
    pid_t Engine() const { return engine_; }
    int Port() const { return port_; }

private:
    // One line of output into `line`, waiting until `giveUp`; false when none
    // came by then or the output ended.
    bool ReadLine(std::string& line, std::chrono::steady_clock::time_point giveUp);

    pid_t pid_ = 0;
    int output_ = -1;
    int input_ = -1;
    int errors_ = -1;  // a file that takes its standard error
    // Its end has been seen. It is reaped only when this object goes: until
    // then its id names it, and an engine that watches for its end (aria2's
    // --stop-with-process) still sees it, so only the program itself can have
    // stopped its engine by then.
    bool ended_ = false;
    std::string pending_;
    std::vector<std::string> lines_;  // every line read
    pid_t engine_ = 0;
    int port_ = 0;
};

bool ProcessExists(pid_t pid);

// Waits up to `limit` for the process to be gone (or ended and not yet
// reaped); true once it is.
bool WaitForProcessGone(pid_t pid, std::chrono::milliseconds limit);

// The processes whose command line holds `text` (an engine started for a data
// folder names that folder in its arguments).
std::vector<pid_t> ProcessesNaming(const std::string& text);

}  // namespace qinglan::testing
