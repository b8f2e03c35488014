// One extractor run in a child process of its own, measured as the system
// counts it: wall time, CPU time, peak resident memory and page faults (the
// child's rusage from wait4).
//
// Linux counts a process's peak resident memory from before its exec: a
// child forked from a large process starts with that process's pages. So
// the benchmark does not fork its extractors itself: it starts a small
// launcher (extract_bench_launcher, beside it), which forks them and reports
// their figures on its output.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct ChildMeasure {
    bool ok = false;  // exit status 0
    int exitStatus = -1;
    double wallSeconds = 0;
    double userSeconds = 0;
    double systemSeconds = 0;
    double peakRssMib = 0;
    double minorFaults = 0;
    double majorFaults = 0;
};

// Runs `argv` (argv[0] looked up on PATH) with its output thrown away, in
// this process's own child.
ChildMeasure RunMeasured(const std::vector<std::string>& argv);

// The figures as one line of text, and back.
std::string FormatMeasure(const ChildMeasure& measure);
bool ParseMeasure(const std::string& line, ChildMeasure& measure);

// Runs `argv` through `launcher` and reads its figures.
ChildMeasure RunThroughLauncher(const std::string& launcher, const std::vector<std::string>& argv);

// Writes back dirty pages and drops the page cache, so that the next run
// reads its archive from the disk. False when the system does not let this
// process drop it (not root, or a container).
bool DropPageCache();

}  // namespace bench
