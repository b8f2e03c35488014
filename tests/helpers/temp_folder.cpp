#include "helpers/temp_folder.h"

#include <cstdlib>

namespace qinglan::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qinglan-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

TempFolder::~TempFolder() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
}

void TempFolder::UseAsAppData() const { ::setenv("XDG_DATA_HOME", path_.c_str(), 1); }

}  // namespace qinglan::testing
