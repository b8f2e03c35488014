/*
 * Makes the benchmark's archives. Source trees are written by generators (a game client's files,
 * one large random file, many tiny text files) and packed with the 7z command-line tool. The
 * results are kept in a folder under names tagged with a content version and the scale.
 * PreparePackages picks the packings whose names contain any of the given words. It writes a tree
 * only when its size file or folder is missing, packs it into a .partial file that is renamed on
 * success, and reads each tree's file count and byte total from its size file. At the end it
 * deletes every tree whose archives all exist.
 */
#include "extract/client_package.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "extract/file_contents.h"

namespace bench {
namespace {

namespace fs = std::filesystem;

// Bump when the contents change, so that older packages are made again.
constexpr const char* kVersion = "v2";

enum class Content { Text, Partly, Incompressible };

struct FileGroup {
    const char* folder;
    std::vector<const char*> extensions;
    std::uint64_t count;
    std::uint64_t low, high;  // sizes, drawn on a log scale
    Content content;
};

// About 20,000 files and 450 MB at scale 1.
const std::vector<FileGroup>& ClientGroups() {
    // The count is per group at scale 1; a file's size is drawn between low and high, and the
    // content kind picks the generator.
    static const std::vector<FileGroup> groups = {
        {"Data/Config", {".json", ".ini", ".xml"}, 3500, 200, 40000, Content::Text},
        {"Data/Scripts", {".lua"}, 3500, 300, 40000, Content::Text},
        {"Data/Tables", {".csv", ".txt"}, 2000, 200, 60000, Content::Text},
        {"Assets/Meta", {".meta"}, 2400, 20, 400, Content::Text},
        {"Assets/UI", {".png"}, 4000, 800, 65536, Content::Incompressible},
        {"Assets/Textures", {".dds"}, 3000, 4096, 65536, Content::Partly},
        {"Assets/Models", {".mesh", ".anim"}, 1500, 8192, 131072, Content::Partly},
        {"Bin", {".dll", ".exe"}, 20, 256 << 10, 16 << 20, Content::Partly},
        {"Data/Packs", {".pak"}, 6, 4 << 20, 16 << 20, Content::Partly},
        {"Media/Audio", {".bank", ".ogg"}, 30, 256 << 10, 4 << 20, Content::Incompressible},
        {"Media/Video", {".mp4"}, 6, 2 << 20, 12 << 20, Content::Incompressible},
    };
    return groups;
}

TextKind TextKindOf(const std::string& extension) {
    if (extension == ".json") return TextKind::Json;
    if (extension == ".ini" || extension == ".meta") return TextKind::Ini;
    if (extension == ".xml") return TextKind::Xml;
    if (extension == ".lua") return TextKind::Lua;
    if (extension == ".csv") return TextKind::Csv;
    return TextKind::Plain;
}

// Rounds count × scale and keeps at least one file: 3500 × 0.1 gives 350, and 6 × 0.1 gives 0.6,
// which becomes 1.
std::uint64_t Scaled(std::uint64_t count, double scale) {
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(static_cast<double>(count) * scale)));
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Files of a group lie in folders of about 25, two steps below the group's
// folder, as a client's modules and their parts.
void WriteGroup(const fs::path& root, const FileGroup& group, std::uint64_t groupIndex, double scale) {
    // The seed comes from the group's index, so each group draws from its own sequence.
    FastRandom random(1000 + groupIndex);
    const std::uint64_t count = Scaled(group.count, scale);
    fs::path folder;
    std::string bytes;
    for (std::uint64_t i = 0; i < count; ++i) {
        // A new folder every 25 files, with the folder number i / 25 added to the second word: i =
        // 50 goes into a folder ending in 2.
        if (i % 25 == 0) {
            folder = root / group.folder / MadeUpWord(random) / (MadeUpWord(random) + std::to_string(i / 25));
            fs::create_directories(folder);
        }
        // Extensions take turns by index: with .json, .ini and .xml, file 4 gets .ini.
        const std::string extension = group.extensions[i % group.extensions.size()];
        const size_t size = random.LogSize(group.low, group.high);
        if (group.content == Content::Text) {
            bytes = SampleText(TextKindOf(extension), size, random);
        } else if (group.content == Content::Partly) {
            FillPartlyCompressible(bytes, size, random);
        } else {
            FillIncompressible(bytes, size, random);
        }
        // The running index in the name keeps two files from getting the same name even when the
        // made-up words repeat.
        WriteBytes(folder / (MadeUpWord(random) + "_" + std::to_string(i) + extension), bytes);
    }
}

bool IsElf(const fs::path& path) {
    char magic[4] = {};
    std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
    // The file must start with the ELF magic bytes; a file that is short or unreadable leaves
    // zeros in the array and fails the test.
    return magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// Real machine code: a client's program and its engine and middleware
// libraries are native executables, which 7-Zip packs through its branch
// filters (BCJ at -mx5, BCJ2 at -mx9). The system's own shared libraries and
// programs stand in for them, taken in name order up to about 64 MiB.
void CopyMachineCode(const fs::path& root, double scale) {
    // 64 MiB times the scale: 0.5 gives 32 MiB. Files over 16 MiB are never taken.
    const std::uint64_t budget = static_cast<std::uint64_t>(static_cast<double>(64u << 20) * scale);
    constexpr std::uint64_t kLargest = 16u << 20;
    std::vector<fs::path> candidates;
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib", "/usr/bin"}) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.is_regular_file() && !entry.is_symlink() && entry.file_size() <= kLargest)
                candidates.push_back(entry.path());
    }
    // Sorting by path makes the choice depend only on what the system has installed, not on the
    // order in which the folders are listed.
    std::sort(candidates.begin(), candidates.end());
    const fs::path to = root / "Bin" / "Native";
    fs::create_directories(to);
    std::uint64_t copied = 0;
    for (const fs::path& from : candidates) {
        // The budget is checked before each copy, so the total can go past it by up to one file.
        if (copied >= budget) break;
        // A name already copied from an earlier folder is skipped, since every copy goes into one
        // flat folder.
        if (!IsElf(from) || fs::exists(to / from.filename())) continue;
        std::error_code error;
        fs::copy_file(from, to / from.filename(), error);
        // Only copies that succeed count toward the budget.
        if (!error) copied += fs::file_size(from);
    }
}

void WriteClientTree(const fs::path& root, double scale) {
    for (size_t i = 0; i < ClientGroups().size(); ++i) WriteGroup(root / "Client", ClientGroups()[i], i, scale);
    CopyMachineCode(root / "Client", scale);
}

// Tiny files in folders of 100: a mod's settings, a cache of small records.
void WriteTinyFilesTree(const fs::path& root, double scale) {
    FastRandom random(2000);
    // Sizes run from 16 bytes to 1 KiB; with 100 files per set and 10,000 per part, file 12345
    // lands in part1/set123.
    const std::uint64_t count = Scaled(100000, scale);
    fs::path folder;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (i % 100 == 0) {
            folder = root / "Cache" / ("part" + std::to_string(i / 10000)) / ("set" + std::to_string(i / 100));
            fs::create_directories(folder);
        }
        WriteBytes(folder / ("record" + std::to_string(i) + ".txt"),
                   SampleText(TextKind::Ini, random.LogSize(16, 1024), random));
    }
}

void WriteLargeFile(const fs::path& root, double scale) {
    FastRandom random(3000);
    fs::create_directories(root);
    // The size is in MiB and then scaled: scale 0.5 gives 512 MiB, written as 16 MiB blocks with a
    // shorter last block.
    const std::uint64_t size = Scaled(1024, scale) << 20;
    std::ofstream out(root / "movie.bin", std::ios::binary);
    std::string block;
    for (std::uint64_t at = 0; at < size; at += 16u << 20) {
        FillIncompressible(block, std::min<std::uint64_t>(16u << 20, size - at), random);
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// True only when the shell reports exit status 0; the command's standard output is thrown away.
bool Run(const std::string& command) { return std::system((command + " >/dev/null").c_str()) == 0; }

// Single quotes keep a path with spaces together as one shell word.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct Source {
    std::string name;
    std::function<void(const fs::path&, double)> write;
};

struct Packing {
    std::string name, extension, switches;
    size_t source;  // index into the sources
};

// Writes the source tree when its size file is missing (a run cut short
// leaves none), then packs it.
bool Pack(const Source& source, const fs::path& tree, const fs::path& sizeFile, const std::string& switches,
          const fs::path& archive, double scale) {
    if (!fs::exists(sizeFile) || !fs::exists(tree)) {
        std::printf("writing the %s tree ...\n", source.name.c_str());
        std::fflush(stdout);
        // Removes anything left over from a tree that was cut short, so the generator starts from
        // an empty folder.
        fs::remove_all(tree);
        source.write(tree, scale);
        const TreeSize size = MeasureTree(tree);
        // The size file is written only after the whole tree exists, so its presence means the
        // tree is complete.
        std::ofstream(sizeFile) << size.files << " " << size.bytes << "\n";
    }
    std::printf("packing %s ...\n", archive.filename().c_str());
    std::fflush(stdout);
    // 7z writes to a .partial file that is renamed only after it succeeds, so an archive under its
    // final name is always a complete one.
    const fs::path partial = archive.string() + ".partial";
    fs::remove(partial);
    // Adding "." from inside the tree stores paths relative to the tree's root.
    if (!Run("cd " + Quoted(tree) + " && 7z a " + switches + " " + Quoted(partial) + " .")) return false;
    fs::rename(partial, archive);
    return true;
}

}  // namespace

// Counts only regular files, and adds up their sizes in bytes.
TreeSize MeasureTree(const fs::path& root) {
    TreeSize size;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        ++size.files;
        size.bytes += entry.file_size();
    }
    return size;
}

std::vector<Package> PreparePackages(const fs::path& folder, double scale, const std::vector<std::string>& only) {
    const std::vector<Source> sources = {
        {"client", WriteClientTree}, {"large", WriteLargeFile}, {"tiny", WriteTinyFilesTree}};
    const std::vector<Packing> packings = {{"client 7z -mx5", ".7z", "-t7z -mx5", 0},
                                           {"client 7z -mx9", ".7z", "-t7z -mx9", 0},
                                           {"client zip", ".zip", "-tzip", 0},
                                           {"1 GiB random 7z -mx1", ".7z", "-t7z -mx1", 1},
                                           {"tiny files zip", ".zip", "-tzip", 2}};
    char scaleText[32];
    std::snprintf(scaleText, sizeof scaleText, "%g", scale);
    // For example, scale 0.5 gives the tag "-v2-x0.5" (%g drops trailing zeros), so packages of
    // other versions or scales are kept apart.
    const std::string tag = std::string("-") + kVersion + "-x" + scaleText;
    auto archiveOf = [&](const Packing& packing) {
        std::string stem = packing.name;
        for (char& c : stem)
            if (c == ' ') c = '-';
        // Spaces become dashes: "client 7z -mx5" at scale 1 gives "client-7z--mx5-v2-x1.7z".
        return folder / (stem + tag + packing.extension);
    };
    fs::create_directories(folder);

    std::vector<Package> packages;
    for (const Packing& packing : packings) {
        // With no words given every packing is wanted; otherwise a packing is wanted when its name
        // contains any of the words.
        bool wanted = only.empty();
        for (const std::string& word : only) wanted = wanted || packing.name.find(word) != std::string::npos;
        if (!wanted) continue;
        const Source& source = sources[packing.source];
        const fs::path archive = archiveOf(packing);
        // The size file and the tree belong to the source, so packings of the same source share
        // them.
        const fs::path sizeFile = folder / (source.name + tag + ".size");
        const fs::path tree = folder / (source.name + tag);
        // A failed pack makes the whole result empty, even for packages already added.
        if (!fs::exists(archive) && !Pack(source, tree, sizeFile, packing.switches, archive, scale)) return {};
        Package package{packing.name, archive, {}};
        // Reads the counts the tree's size file recorded, the same for each archive made from it.
        std::ifstream(sizeFile) >> package.content.files >> package.content.bytes;
        packages.push_back(package);
    }
    // A tree is only needed until every archive made from it exists.
    for (size_t source = 0; source < sources.size(); ++source) {
        // Every packing is checked, including those not wanted in this run, so a tree stays while
        // any of its archives is still missing.
        bool packed = true;
        for (const Packing& packing : packings)
            packed = packed && (packing.source != source || fs::exists(archiveOf(packing)));
        if (packed) fs::remove_all(folder / (sources[source].name + tag));
    }
    return packages;
}

}  // namespace bench
