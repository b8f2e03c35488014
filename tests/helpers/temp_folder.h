// A temporary folder that is removed with everything in it at the end of the
// test; optionally made the program's application-data folder.
#pragma once

#include <filesystem>
#include <string>

namespace qinglan::testing {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Points XDG_DATA_HOME here, so WorkingFolder() lies inside this folder.
    void UseAsAppData() const;
    // The program's working folder when this folder is its application-data
    // folder (in this process or in a program started with it).
    std::filesystem::path WorkingFolder() const;

private:
    std::filesystem::path path_;
};

}  // namespace qinglan::testing
