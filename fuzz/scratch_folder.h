// A fresh folder under the system's temporary folder for one fuzz run,
// removed with everything in it when the run ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "fuzz_check.h"

class ScratchFolder {
public:
    explicit ScratchFolder(const char* name) {
        std::string folder = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        FUZZ_CHECK(::mkdtemp(folder.data()) != nullptr);
        path_ = folder;
    }
    ~ScratchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};
