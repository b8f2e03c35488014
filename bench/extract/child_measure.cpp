/*
 * Starts extractors as child processes and reads their resource use with wait4, or has a launcher
 * program do this and reads the one line it prints. RunMeasured forks, sends the child's output to
 * /dev/null and runs the program. RunThroughLauncher forks the launcher with its standard output
 * on a pipe, reads to the end of the file and parses what FormatMeasure wrote there. DropPageCache
 * syncs and then writes to the kernel's drop_caches file.
 */
#include "extract/child_measure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace bench {
namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// The pointers point into the strings of `argv`, so those strings must outlive the vector; exec
// needs the null entry that ends the list.
std::vector<char*> Arguments(const std::vector<std::string>& argv) {
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    return arguments;
}

}  // namespace

ChildMeasure RunMeasured(const std::vector<std::string>& argv) {
    std::vector<char*> arguments = Arguments(argv);
    ChildMeasure measure;
    const auto start = std::chrono::steady_clock::now();
    // The start is taken before the fork, so the wall time includes the fork and the exec.
    const pid_t child = ::fork();
    if (child < 0) return measure;
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // Retries while wait4 fails, for example when a signal interrupts it, so that the status and
    // usage are only read after the child has been reaped.
    while (::wait4(child, &status, 0, &usage) < 0) {}
    measure.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child killed by a signal is given 128 plus the signal number, as shells do: SIGKILL (9)
    // gives 137. Any nonzero value leaves ok false.
    measure.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    measure.ok = measure.exitStatus == 0;
    measure.userSeconds = Seconds(usage.ru_utime);
    measure.systemSeconds = Seconds(usage.ru_stime);
    // On Linux, ru_maxrss is in KiB, so 204800 becomes 200 MiB.
    measure.peakRssMib = static_cast<double>(usage.ru_maxrss) / 1024.0;
    measure.minorFaults = static_cast<double>(usage.ru_minflt);
    measure.majorFaults = static_cast<double>(usage.ru_majflt);
    return measure;
}

std::string FormatMeasure(const ChildMeasure& m) {
    char line[256];
    std::snprintf(line, sizeof line, "%d %.6f %.6f %.6f %.3f %.0f %.0f\n", m.exitStatus, m.wallSeconds, m.userSeconds,
                  m.systemSeconds, m.peakRssMib, m.minorFaults, m.majorFaults);
    return line;
}

bool ParseMeasure(const std::string& line, ChildMeasure& m) {
    if (std::sscanf(line.c_str(), "%d %lf %lf %lf %lf %lf %lf", &m.exitStatus, &m.wallSeconds, &m.userSeconds,
                    &m.systemSeconds, &m.peakRssMib, &m.minorFaults, &m.majorFaults) != 7)
        return false;
    m.ok = m.exitStatus == 0;
    return true;
}

ChildMeasure RunThroughLauncher(const std::string& launcher, const std::vector<std::string>& argv) {
    std::vector<std::string> full = {launcher};
    full.insert(full.end(), argv.begin(), argv.end());
    std::vector<char*> arguments = Arguments(full);
    ChildMeasure measure;
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends out of the launcher after exec; dup2 gives standard output
    // its own descriptor without that flag, so it survives.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return measure;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0;)
        if (got > 0) text.append(buffer, static_cast<size_t>(got));
    ::close(pipeEnds[0]);
    int status = 0;
    if (child > 0) ::waitpid(child, &status, 0);
    // Output that cannot be parsed gives a default measure, with exitStatus -1 and ok false.
    if (!ParseMeasure(text, measure)) measure = ChildMeasure{};
    return measure;
}

bool DropPageCache() {
    ::sync();
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The value 3 drops the page cache together with the dentries and inodes.
    const bool dropped = ::write(fd, "3\n", 2) == 2;
    ::close(fd);
    return dropped;
}

}  // namespace bench
