#include "app/common/package_paths.h"

#include "app/common/program_values.h"

namespace qinglan {

Text PackagePathIn(const Text& folder) {
    Text path(TextView(folder));
    if (!path.empty() && path.back() != '/') path += '/';
    return path + Text(TextView(StartupConfig.PackageFileName));
}

Text ResumeFilePathOf(const Text& packagePath) { return Text(TextView(packagePath)) + ".aria2"; }

}  // namespace qinglan
