/*
 * Makes a fresh folder under the system temporary folder through mkdtemp, and deletes its whole
 * tree on destruction.
 */
#include "helpers/temp_folder.h"

#include <cstdlib>

#include "app/common/working_folder.h"

namespace qinglan::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qinglan-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code overload keeps removal failures from throwing out of the destructor.
    std::filesystem::remove_all(path_, error);
}

void TempFolder::UseAsAppData() const { ::setenv("XDG_DATA_HOME", path_.c_str(), 1); }

std::filesystem::path TempFolder::WorkingFolder() const { return path_ / kWorkingFolderName; }

}  // namespace qinglan::testing
