/*
 * Builds the package's path in a download folder from the configured file name, and the resume
 * file's path from that.
 */
#include "app/common/package_paths.h"

#include <vector>

#include "app/common/program_values.h"
#include "base/split.h"

namespace qinglan {

Text PackageNameInFolder() {
    std::vector<Text> parts;
    // Dropping empty parts also merges doubled separators: "a//b/" gives "a/b".
    for (const Text& part : Split(TextView(StartupConfig.PackageFileName), "/"))
        if (!part.empty() && part != "." && part != "..") parts.push_back(part);
    return JoinWith(parts, "/");
}

Text PackagePathIn(const Text& folder) {
    Text path(TextView(folder));
    if (!path.empty() && path.back() != '/') path += '/';
    return path + PackageNameInFolder();
}

Text ResumeFilePathOf(const Text& packagePath) { return Text(TextView(packagePath)) + ".aria2"; }

}  // namespace qinglan
