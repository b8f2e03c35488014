// The test program (tests/program_host) as a process of its own, on Qt's
// offscreen platform, with its data in a given folder: a test sees it start,
// reach its main window and end as the user's desktop would.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace qinglan::testing {

class ProgramProcess {
public:
    // Starts it with the application-data folder `home` and, beside the
    // carried configuration text the tests give it, the endpoint lines
    // ("name=address", one a line) of `endpoints`.
    explicit ProgramProcess(const std::string& home, const std::string& endpoints = "");
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // Waits (a minute at most) for the main window: true once it has shown.
    bool WaitForFirstPage();
    // Asks it to end as the desktop session's end does (SIGTERM), without waiting.
    void AskToEnd();
    // Ends it as the desktop session's end does, and waits for it; its exit code.
    int End();

    pid_t Pid() const { return pid_; }
    // The engine's process and its control port, as the program reported them
    // when its main window showed.
    pid_t Engine() const { return engine_; }
    int Port() const { return port_; }

private:
    pid_t pid_ = 0;
    int output_ = -1;
    bool ended_ = false;
    pid_t engine_ = 0;
    int port_ = 0;
};

// Whether a process of that id exists (a zombie included).
bool ProcessExists(pid_t pid);

}  // namespace qinglan::testing
