/*
 * Decides which archive entries an extraction takes from the -i! patterns. The constructor
 * normalizes each pattern once: backslashes become "/", leading "./" and trailing "/" are dropped,
 * and any pattern left empty is discarded. Takes then walks every leading part of a path against
 * every pattern.
 */
#include "extraction/name_filter.h"

#include <fnmatch.h>

namespace archiver {

NameFilter::NameFilter(const std::vector<std::string>& patterns, bool recursive) : recursive_(recursive) {
    for (std::string pattern : patterns) {
        for (char& c : pattern)
            if (c == '\\') c = '/';
        while (pattern.size() > 2 && pattern.compare(0, 2, "./") == 0) pattern.erase(0, 2);
        while (!pattern.empty() && pattern.back() == '/') pattern.pop_back();
        if (!pattern.empty()) patterns_.push_back(pattern);
    }
}

bool NameFilter::Takes(const std::string& path) const {
    if (patterns_.empty()) return true;
    for (const std::string& pattern : patterns_) {
        // A bare pattern is matched against one step at a time. A pattern with a slash is matched
        // against the whole leading part with FNM_PATHNAME, so "*" never crosses a "/".
        const bool bare = pattern.find('/') == std::string::npos;
        // Every leading part of the path: the top folder, ..., the entry itself.
        size_t stepStart = 0;
        // For "a/b/c.txt" the steps are "a", "b" and "c.txt", and the leading parts are "a", "a/b"
        // and "a/b/c.txt". A match on "a/b" takes everything below it.
        for (size_t end = path.find('/');; end = path.find('/', end + 1)) {
            const size_t stop = end == std::string::npos ? path.size() : end;
            const std::string leading = path.substr(0, stop);
            if (bare) {
                // Without recursion a bare pattern such as "b" is tried only on the top step "a",
                // so "a/b/c.txt" is not taken. With recursion the step "b" matches.
                const bool topLevel = stepStart == 0;
                if ((topLevel || recursive_) &&
                    ::fnmatch(pattern.c_str(), path.substr(stepStart, stop - stepStart).c_str(), FNM_NOESCAPE) == 0)
                    return true;
            } else if (::fnmatch(pattern.c_str(), leading.c_str(), FNM_PATHNAME | FNM_NOESCAPE) == 0) {
                return true;
            }
            if (end == std::string::npos) break;
            stepStart = end + 1;
        }
    }
    return false;
}

}  // namespace archiver
