#include "helpers/virtual_display.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <vector>

extern char** environ;

namespace qinglan::testing {

namespace {

// Starts the program with its output thrown away; -1 when it cannot start.
pid_t Start(std::vector<std::string> args, char** environment, int keepFd = -1) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

VirtualDisplay::VirtualDisplay(int width, int height, bool windowManager) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) return;
    // The server writes the number of the display it took to the descriptor
    // given with -displayfd, once it accepts clients.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    server_ = Start({"Xvfb", "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"}, environ, pipe[1]);
    ::close(pipe[1]);
    std::string number;
    char c;
    while (server_ > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipe[0]);
    if (number.empty()) return;
    name_ = ":" + number;
    if (!windowManager) return;
    std::vector<std::string> variables = {"DISPLAY=" + name_};
    for (char** v = environ; *v; ++v)
        if (std::string(*v).rfind("DISPLAY=", 0) != 0) variables.push_back(*v);
    std::vector<char*> environment;
    for (std::string& v : variables) environment.push_back(v.data());
    environment.push_back(nullptr);
    manager_ = Start({"openbox"}, environment.data());
    // A window shown while the manager is still taking over the screen may be
    // left unmapped: the display is ready once the manager has said it runs.
    const std::string check = "xprop -display " + name_ + " -root _NET_CLIENT_LIST 2>/dev/null | grep -q 'window id'";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::system(check.c_str()) != 0 && std::chrono::steady_clock::now() < giveUp) ::usleep(25000);
}

void VirtualDisplay::KillServer() {
    if (server_ <= 0) return;
    ::kill(server_, SIGKILL);
    ::waitpid(server_, nullptr, 0);
    server_ = -1;
}

VirtualDisplay::~VirtualDisplay() {
    Stop(manager_);
    Stop(server_);
}

}  // namespace qinglan::testing
