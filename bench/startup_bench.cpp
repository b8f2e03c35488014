// Start-up: the time from a process's start to the first painted frame of its
// first page, for the demo build of the program (its local demo services, a
// fresh data folder every round) and for a minimal Qt Widgets program built
// with the same flags. Goal: the program's first frame within 4 times the
// minimal program's time.
//
//     scripts/demo/with-services.sh build/bench/startup_bench [rounds=20]
//
// Both programs lie beside this one (startup_bench_program, the program's own
// entry and libraries with startup/program_watch.cpp; startup_bench_window,
// startup/minimal_window.cpp with Qt Widgets alone) and run on
// the Qt platform of the run (offscreen when there is no display). Each writes
// the monotonic clock once its window's first frame is painted; the time runs
// from just before its start. The program then ends as a program does (its
// engine with it), the minimal window at once. Their rounds alternate, each
// round in the other order, so that a machine busy with other work weighs on
// both alike.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long MonotonicNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Starts `program` with `dataHome` as its data folder; the milliseconds from
// just before the start to its first painted frame, or -1.
double TimeToFirstFrame(const fs::path& program, const fs::path& dataHome) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> environment{"XDG_DATA_HOME=" + dataHome.string()};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "XDG_DATA_HOME=", 14) != 0) environment.emplace_back(*entry);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string path = program.string();
    char* argv[] = {path.data(), nullptr};

    pid_t child = 0;
    const long long started = MonotonicNs();
    const int failed = ::posix_spawn(&child, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    double ms = -1;
    if (!failed) {
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        long long painted = 0;
        if (std::sscanf(line.c_str(), "painted %lld", &painted) == 1) ms = static_cast<double>(painted - started) / 1e6;
        ::waitpid(child, nullptr, 0);
    }
    ::close(out[0]);
    return ms;
}

// The value at fraction q of the sorted values (0.5: the median).
double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(at);
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
}

void PrintSpread(const char* name, const std::vector<double>& values, const char* unit) {
    std::printf("  %-16s median %7.2f%s, quartiles %7.2f .. %7.2f, min %7.2f, max %7.2f\n", name, Quantile(values, 0.5),
                unit, Quantile(values, 0.25), Quantile(values, 0.75), *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path programPath = here / "startup_bench_program", windowPath = here / "startup_bench_window";
    std::vector<double> program, window, ratio;
    for (int round = 0; round < rounds; ++round) {
        char pattern[] = "/tmp/qinglan-startup-bench-XXXXXX";
        const fs::path home = ::mkdtemp(pattern);
        double programMs = -1, windowMs = -1;
        if (round % 2 == 0) {
            programMs = TimeToFirstFrame(programPath, home);
            windowMs = TimeToFirstFrame(windowPath, home);
        } else {
            windowMs = TimeToFirstFrame(windowPath, home);
            programMs = TimeToFirstFrame(programPath, home);
        }
        fs::remove_all(home);
        if (programMs < 0 || windowMs < 0) {
            std::fprintf(stderr, "round %d: no first frame (are the demo services running?)\n", round + 1);
            return 1;
        }
        program.push_back(programMs);
        window.push_back(windowMs);
        ratio.push_back(programMs / windowMs);
        std::printf("round %2d: program %7.1f ms, minimal program %6.1f ms, ratio %.2f\n", round + 1, programMs,
                    windowMs, programMs / windowMs);
    }
    std::printf("start to first painted frame, %d rounds (platform %s):\n", rounds,
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "default");
    PrintSpread("program", program, " ms");
    PrintSpread("minimal program", window, " ms");
    PrintSpread("ratio per round", ratio, "");
    std::printf("ratio of the medians %.2f (goal at most 4)\n", Quantile(program, 0.5) / Quantile(window, 0.5));
    return 0;
}
