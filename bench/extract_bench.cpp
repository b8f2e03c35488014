// Extraction speed of the program's own archiver library, in one run against
// `7z x`, `bsdtar -xf` and the disk's write speed (`dd`), on a package of
// mixed compressible text and random files packed as 7z (`7z a`, defaults)
// and as zip (`7z a -tzip`).
// Goals: zip at least twice as fast as bsdtar; 7z at least as fast as 7z x;
// both within twice the time dd takes to write the same number of bytes.
//
//     extract_bench [MiB=600] [rounds=2] [folder]
//
// The package and its archives are made in `folder` (default: a folder in the
// system's temporary folder) and kept there, so that a second run reuses
// them; every extraction's output is deleted before the next one starts and
// is not counted. The library extracts as the installation calls it: through
// ExtractArchive with " -r -aoa -y -mmt".
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/archive/archiver_library.h"
#include "support/archive/archiver_wrapper.h"

namespace {

namespace fs = std::filesystem;

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Text that compresses about as well as ordinary prose: words drawn at random
// from a vocabulary of made-up words.
std::string SampleText(size_t size, std::mt19937_64& random) {
    std::vector<std::string> words;
    for (int i = 0; i < 5000; ++i) {
        std::string word;
        for (int n = 2 + static_cast<int>(random() % 8); n > 0; --n) word += static_cast<char>('a' + random() % 26);
        words.push_back(word);
    }
    std::string text;
    text.reserve(size + 16);
    for (int n = 0; text.size() < size; ++n) text += words[random() % words.size()] + (n % 12 == 11 ? "\n" : " ");
    text.resize(size);
    return text;
}

// 2/3 of the bytes random (10 MiB files), 1/3 text (1 MiB files).
void MakePackage(const fs::path& folder, size_t mib) {
    fs::create_directories(folder);
    std::mt19937_64 random(20240601);
    const size_t randomFiles = std::max<size_t>(1, mib * 2 / 3 / 10);
    const size_t textFiles = std::max<size_t>(1, mib - randomFiles * 10);
    std::string bytes(10u << 20, '\0');
    for (size_t i = 0; i < randomFiles; ++i) {
        for (size_t at = 0; at < bytes.size(); at += 8) {
            const std::uint64_t value = random();
            std::memcpy(bytes.data() + at, &value, 8);
        }
        std::ofstream(folder / ("data" + std::to_string(i) + ".bin"), std::ios::binary) << bytes;
    }
    fs::create_directories(folder / "text");
    for (size_t i = 0; i < textFiles; ++i)
        std::ofstream(folder / "text" / ("part" + std::to_string(i) + ".txt"), std::ios::binary)
            << SampleText(1u << 20, random);
}

std::uintmax_t TreeBytes(const fs::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) total += entry.file_size();
    return total;
}

// The best of `rounds` timings; the output folder is emptied (untimed) first.
double Best(int rounds, const fs::path& output, const std::function<bool()>& run) {
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(output);
        fs::create_directories(output);
        ::sync();
        const double start = Now();
        if (!run()) {
            std::fprintf(stderr, "a run failed\n");
            return -1;
        }
        best = std::min(best, Now() - start);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 600;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    const fs::path work = argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "qinglan-extract-bench";
    const fs::path package = work / ("package-" + std::to_string(mib));
    const fs::path sevenZip = work / ("package-" + std::to_string(mib) + ".7z");
    const fs::path zip = work / ("package-" + std::to_string(mib) + ".zip");
    const fs::path output = work / "out";

    if (!Shell("command -v 7z") || !Shell("command -v bsdtar")) {
        std::fprintf(stderr, "needs 7z (p7zip-full) and bsdtar (libarchive-tools)\n");
        return 1;
    }
    if (!fs::exists(package)) {
        std::printf("making a %zu MiB package in %s ...\n", mib, package.c_str());
        MakePackage(package, mib);
    }
    if (!fs::exists(sevenZip)) {
        std::printf("packing %s ...\n", sevenZip.c_str());
        if (!Shell("cd " + Quoted(package) + " && 7z a " + Quoted(sevenZip) + " .")) return 1;
    }
    if (!fs::exists(zip)) {
        std::printf("packing %s ...\n", zip.c_str());
        if (!Shell("cd " + Quoted(package) + " && 7z a -tzip " + Quoted(zip) + " .")) return 1;
    }
    const std::uintmax_t bytes = TreeBytes(package);
    std::printf("package: %.0f MiB in files; 7z %.0f MiB, zip %.0f MiB; %d cores; best of %d runs\n",
                static_cast<double>(bytes) / 1048576, static_cast<double>(fs::file_size(sevenZip)) / 1048576,
                static_cast<double>(fs::file_size(zip)) / 1048576, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)),
                rounds);

    if (!qinglan::LoadArchiverDll()) {
        std::fprintf(stderr, "the archiver library could not be mapped\n");
        return 1;
    }
    auto ours = [&](const fs::path& archive) {
        return [&, archive] {
            const int result =
                qinglan::ExtractArchive(0, archive.string(), output.string(), "", {}, false, 1, 1, true, true);
            return result == 0 && TreeBytes(output) == bytes;
        };
    };
    auto tool = [&](const std::string& command) { return [&, command] { return Shell(command); }; };

    const double dd =
        Best(rounds, output,
             tool("dd if=/dev/zero of=" + Quoted(output / "dd.bin") + " bs=1M count=" + std::to_string(bytes >> 20)));
    struct Row {
        const char* name;
        double ours, sevenZip, bsdtar;
    };
    std::vector<Row> rows;
    for (const auto& [name, archive] : {std::pair{"7z", sevenZip}, std::pair{"zip", zip}}) {
        Row row{name, 0, 0, 0};
        row.ours = Best(rounds, output, ours(archive));
        row.sevenZip = Best(rounds, output, tool("7z x -y -o" + Quoted(output) + " " + Quoted(archive)));
        row.bsdtar = Best(rounds, output, tool("bsdtar -xf " + Quoted(archive) + " -C " + Quoted(output)));
        rows.push_back(row);
    }
    fs::remove_all(output);

    std::printf("\ndd writing %.0f MiB: %.2f s (%.2f GB/s)\n", static_cast<double>(bytes) / 1048576, dd,
                static_cast<double>(bytes) / dd / 1e9);
    std::printf("%-4s %10s %10s %10s   %12s %12s %10s\n", "", "ours (s)", "7z x (s)", "bsdtar (s)", "7z x / ours",
                "bsdtar / ours", "ours / dd");
    for (const Row& row : rows)
        std::printf("%-4s %10.2f %10.2f %10.2f   %12.2f %12.2f %10.2f\n", row.name, row.ours, row.sevenZip, row.bsdtar,
                    row.sevenZip / row.ours, row.bsdtar / row.ours, row.ours / dd);
    std::printf("\ngoals: zip bsdtar/ours >= 2 (%s); 7z 7z-x/ours >= 1 (%s); ours/dd <= 2 for both (%s, %s)\n",
                rows[1].bsdtar / rows[1].ours >= 2 ? "met" : "missed",
                rows[0].sevenZip / rows[0].ours >= 1 ? "met" : "missed", rows[0].ours / dd <= 2 ? "met" : "missed",
                rows[1].ours / dd <= 2 ? "met" : "missed");
    return 0;
}
