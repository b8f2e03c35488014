// The -i! patterns: which entries an extraction takes. Without patterns it
// takes every entry.
#pragma once

#include <string>
#include <vector>

namespace archiver {

class NameFilter {
public:
    NameFilter(const std::vector<std::string>& patterns, bool recursive);

    // `path` is the entry's place inside the folder, steps joined by "/". An
    // entry is taken when a pattern matches it or one of the folders above
    // it. A pattern with a "/" matches from the top; a bare name matches the
    // top-level step, and with recursion a step at any depth. "*" and "?"
    // are wildcards.
    bool Takes(const std::string& path) const;
    // True without patterns: every entry is taken, and its path need not be
    // put together to ask.
    bool TakesEverything() const { return patterns_.empty(); }

private:
    std::vector<std::string> patterns_;
    bool recursive_;
};

}  // namespace archiver
