// Extraction speed and memory of the program's own archiver library against
// `7z x` and `bsdtar -xf`, on packages like the ones it installs (see
// extract/client_package.h): a game client as 7z -mx5, 7z -mx9 and zip, a
// 1 GiB incompressible file as 7z -mx1 and 100,000 tiny files as zip.
//
//     extract_bench [--scale F=1] [--rounds N=5] [--folder DIR] [--only WORD,...]
//                   [--cancel-after MS=300]
//
// The packages are made once into DIR (default: extract-data beside this
// program, in the build folder) and reused. Every extraction runs in a child
// process of its own, the three extractors taking turns in every round, with
// the page cache dropped before each run where the system lets it; the
// output is checked (files and bytes) and deleted, untimed. The table shows
// medians of the rounds: wall time, CPU time, peak resident memory and page
// faults, then the ratios against the goals. The library extracts as the
// installation calls it: ExtractArchive with " -r -aoa -y -mmt", mapped from
// memory, without a dialog (no window runtime runs here). Last, each package
// is extracted once more with the dialog shown and cancelled after MS
// milliseconds: the time from the press to the return is the cancel's
// latency (the goal: 100 ms).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "extract/cancel_latency.h"
#include "extract/child_measure.h"
#include "extract/client_package.h"
#include "support/archive/archiver_library.h"
#include "support/archive/archiver_wrapper.h"

namespace {

namespace fs = std::filesystem;
using bench::ChildMeasure;

constexpr const char* kLibraryExtract = "--library-extract";
constexpr const char* kLibraryCancel = "--library-cancel";
const std::vector<std::string> kTools = {"ours", "7z x", "bsdtar"};

fs::path BesideThisProgram(const char* name) { return fs::read_symlink("/proc/self/exe").parent_path() / name; }

struct Options {
    double scale = 1;
    int rounds = 5;
    int cancelAfter = 300;
    fs::path folder;
    std::vector<std::string> only;
};

bool ReadOptions(int argc, char** argv, Options& options) {
    options.folder = BesideThisProgram("extract-data");
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--scale") {
            options.scale = std::atof(value.c_str());
        } else if (name == "--rounds") {
            options.rounds = std::atoi(value.c_str());
        } else if (name == "--cancel-after") {
            options.cancelAfter = std::atoi(value.c_str());
        } else if (name == "--folder") {
            options.folder = value;
        } else if (name == "--only") {
            for (size_t start = 0; start <= value.size();) {
                const size_t end = std::min(value.find(',', start), value.size());
                options.only.push_back(value.substr(start, end - start));
                start = end + 1;
            }
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.scale > 0 && options.scale <= 1 && options.rounds > 0;
}

ChildMeasure Run(const std::vector<std::string>& argv) {
    return bench::RunThroughLauncher(BesideThisProgram("extract_bench_launcher").string(), argv);
}

std::vector<std::string> Command(const std::string& tool, const fs::path& archive, const fs::path& out) {
    if (tool == "ours")
        return {BesideThisProgram("extract_bench").string(), kLibraryExtract, archive.string(), out.string()};
    if (tool == "7z x") return {"7z", "x", "-y", "-o" + out.string(), archive.string()};
    return {"bsdtar", "-xf", archive.string(), "-C", out.string()};
}

std::string LoadAverage() {
    std::string one, five, fifteen;
    std::ifstream("/proc/loadavg") >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The medians of one extractor's good runs on one package.
struct Medians {
    int good = 0, failed = 0;
    ChildMeasure median;
};

Medians Summarize(const std::vector<ChildMeasure>& runs) {
    Medians result;
    std::vector<double> wall, user, system, rss, minor, major;
    for (const ChildMeasure& run : runs) {
        if (!run.ok) {
            ++result.failed;
            continue;
        }
        ++result.good;
        wall.push_back(run.wallSeconds);
        user.push_back(run.userSeconds);
        system.push_back(run.systemSeconds);
        rss.push_back(run.peakRssMib);
        minor.push_back(run.minorFaults);
        major.push_back(run.majorFaults);
    }
    result.median = {result.good > 0, 0,           Median(wall),  Median(user),
                     Median(system),  Median(rss), Median(minor), Median(major)};
    return result;
}

// Every round runs each extractor once, starting with a different one.
std::map<std::string, Medians> MeasurePackage(const bench::Package& package, const Options& options,
                                              bool& cacheDropped) {
    const fs::path out = options.folder / "out";
    std::map<std::string, std::vector<ChildMeasure>> runs;
    for (int round = 0; round < options.rounds; ++round) {
        for (size_t turn = 0; turn < kTools.size(); ++turn) {
            const std::string& tool = kTools[(turn + static_cast<size_t>(round)) % kTools.size()];
            fs::remove_all(out);
            fs::create_directories(out);
            cacheDropped = bench::DropPageCache() && cacheDropped;
            ChildMeasure run = Run(Command(tool, package.archive, out));
            const bench::TreeSize got = bench::MeasureTree(out);
            if (run.ok && (got.files != package.content.files || got.bytes != package.content.bytes)) {
                std::printf("  %s gave %llu files, %llu bytes\n", tool.c_str(),
                            static_cast<unsigned long long>(got.files), static_cast<unsigned long long>(got.bytes));
                run.ok = false;
            }
            std::printf("  round %d %-7s %7.2f s  cpu %6.2f s  %7.1f MiB%s\n", round + 1, tool.c_str(), run.wallSeconds,
                        run.userSeconds + run.systemSeconds, run.peakRssMib, run.ok ? "" : "  FAILED");
            std::fflush(stdout);
            runs[tool].push_back(run);
        }
    }
    fs::remove_all(out);
    std::map<std::string, Medians> medians;
    for (const auto& [tool, list] : runs) medians[tool] = Summarize(list);
    return medians;
}

// The peak memory of the program that hosts the library when it extracts
// nothing: its own libraries (Qt among them) and the mapped image.
double HostFloorMib(const Options& options) {
    std::vector<double> peaks;
    for (int i = 0; i < 3; ++i)
        peaks.push_back(Run(Command("ours", options.folder / "missing.zip", options.folder / "out")).peakRssMib);
    fs::remove_all(options.folder / "out");
    return Median(peaks);
}

void PrintTable(const std::vector<bench::Package>& packages, const std::vector<std::map<std::string, Medians>>& results,
                double hostFloor) {
    std::printf("\n%-22s %-7s %8s %8s %8s %9s %11s %9s %s\n", "package", "tool", "wall s", "user s", "sys s",
                "peak MiB", "minor flt", "major flt", "runs");
    for (size_t i = 0; i < packages.size(); ++i) {
        for (const std::string& tool : kTools) {
            const Medians& m = results[i].at(tool);
            std::printf("%-22s %-7s %8.2f %8.2f %8.2f %9.1f %11.0f %9.0f %d%s\n",
                        tool == kTools[0] ? packages[i].name.c_str() : "", tool.c_str(), m.median.wallSeconds,
                        m.median.userSeconds, m.median.systemSeconds, m.median.peakRssMib, m.median.minorFaults,
                        m.median.majorFaults, m.good, m.failed ? " (some failed)" : "");
        }
    }
    // The program carries its own libraries whatever it extracts: the memory
    // goal is judged on what the extraction adds to them.
    std::printf("\nthe host of ours, extracting nothing: %.1f MiB (its libraries and the mapped image)\n", hostFloor);
    std::printf("\n%-22s %11s %12s %16s %13s   %s\n", "package", "7z x / ours", "bsdtar / ours", "RSS ours / 7z x",
                "above host", "goal");
    for (size_t i = 0; i < packages.size(); ++i) {
        const auto& row = results[i];
        const double ours = row.at("ours").median.wallSeconds;
        const double sevenZip = row.at("7z x").median.wallSeconds / ours;
        const double bsdtar = row.at("bsdtar").median.wallSeconds / ours;
        const double rss = row.at("ours").median.peakRssMib / row.at("7z x").median.peakRssMib;
        const double aboveHost = (row.at("ours").median.peakRssMib - hostFloor) / row.at("7z x").median.peakRssMib;
        const std::string& name = packages[i].name;
        const bool isClientZip = name == "client zip";
        if (row.at("ours").good == 0) {
            std::printf("%-22s every run of ours FAILED\n", name.c_str());
            continue;
        }
        const double goal = isClientZip ? 1.5 : 1.0;
        const double against = isClientZip ? bsdtar : sevenZip;
        std::printf("%-22s %10.2fx %11.2fx %15.2fx %12.2fx   %s %.1fx %s, memory %s\n", name.c_str(), sevenZip, bsdtar,
                    rss, aboveHost, isClientZip ? "bsdtar" : "7z x", goal, against >= goal ? "met" : "MISSED",
                    aboveHost <= 1.0 ? "met" : "MISSED");
    }
}

// Each package's cancel latency, measured in a process of its own (the
// measuring process runs a window runtime for the dialog).
void PrintCancelLatencies(const std::vector<bench::Package>& packages, const Options& options) {
    std::printf("\ncancel pressed %d ms after the start, until ExtractArchive returns (goal: 100 ms):\n",
                options.cancelAfter);
    const fs::path out = options.folder / "out";
    for (const bench::Package& package : packages) {
        fs::remove_all(out);
        const std::string command = "'" + BesideThisProgram("extract_bench").string() + "' " + kLibraryCancel + " " +
                                    std::to_string(options.cancelAfter) + " '" + package.archive.string() + "' '" +
                                    out.string() + "' 2>/dev/null";
        double milliseconds = -1;
        if (FILE* child = ::popen(command.c_str(), "r")) {
            if (std::fscanf(child, "%lf", &milliseconds) != 1) milliseconds = -1;
            ::pclose(child);
        }
        if (milliseconds < 0)
            std::printf("%-22s ended before the press, or was not cancelled\n", package.name.c_str());
        else
            std::printf("%-22s %8.1f ms\n", package.name.c_str(), milliseconds);
    }
    fs::remove_all(out);
}

int ExtractWithLibrary(const char* archive, const char* out) {
    if (!qinglan::LoadArchiverDll()) return 3;
    return qinglan::ExtractArchive(0, archive, out, "", {}, false, 1, 1, true, true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kLibraryExtract) == 0) return ExtractWithLibrary(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], kLibraryCancel) == 0) {
        std::printf("%.3f\n", bench::MeasureCancelLatency(argv[3], argv[4], std::atoi(argv[2])));
        return 0;
    }
    Options options;
    if (!ReadOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: extract_bench [--scale F=1 (0 < F <= 1)] [--rounds N=5] [--folder DIR] "
                     "[--only WORD,...] [--cancel-after MS=300]\n");
        return 2;
    }
    if (std::system("command -v 7z >/dev/null && command -v bsdtar >/dev/null") != 0) {
        std::fprintf(stderr, "needs 7z (7zip or p7zip-full) and bsdtar (libarchive-tools)\n");
        return 1;
    }
    const auto packages = bench::PreparePackages(options.folder, options.scale, options.only);
    if (packages.empty()) {
        std::fprintf(stderr, "no package could be made in %s\n", options.folder.c_str());
        return 1;
    }
    std::vector<std::map<std::string, Medians>> results;
    bool cacheDropped = true;
    for (const bench::Package& package : packages) {
        std::printf("%s: %llu files, %.0f MiB in files, %.0f MiB packed; load %s\n", package.name.c_str(),
                    static_cast<unsigned long long>(package.content.files),
                    static_cast<double>(package.content.bytes) / 1048576,
                    static_cast<double>(fs::file_size(package.archive)) / 1048576, LoadAverage().c_str());
        std::fflush(stdout);
        results.push_back(MeasurePackage(package, options, cacheDropped));
    }
    std::printf("\nmedians of %d rounds, tools taking turns; page cache %s; load at the end %s; %ld cores\n",
                options.rounds, cacheDropped ? "dropped before every run" : "NOT dropped (needs root)",
                LoadAverage().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));
    PrintTable(packages, results, HostFloorMib(options));
    PrintCancelLatencies(packages, options);
    return 0;
}
