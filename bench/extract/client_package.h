// The packages the extraction benchmark extracts, made once and kept in a
// folder so that later runs reuse them:
//  - a game client's tree (about 450 MB in about 20,000 files: scripts,
//    configuration, tables and small interface images, textures and models
//    that compress by about half, program files and data packs, audio and
//    video that do not compress, and about 64 MB of real machine code taken
//    from the system's own programs and libraries), packed as 7z at -mx5 and
//    at -mx9 (7-Zip's default solid blocks) and as zip;
//  - one 1 GiB incompressible file packed as 7z at -mx1;
//  - 100,000 tiny files packed as zip.
// `scale` shrinks counts and the large file for quick runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct TreeSize {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

struct Package {
    std::string name;  // as the table shows it
    std::filesystem::path archive;
    TreeSize content;  // what a complete extraction gives
};

// The packages whose names contain one of `only` (all when empty), made
// where missing. Empty when a tool failed.
std::vector<Package> PreparePackages(const std::filesystem::path& folder, double scale,
                                     const std::vector<std::string>& only);

// The regular files below `root` and their bytes.
TreeSize MeasureTree(const std::filesystem::path& root);

}  // namespace bench
