// Entry names come from the package: the archiver splits them into steps
// inside the output folder, judges link targets, matches them against the
// extraction's patterns and finds names that come twice. Whatever the name,
// no step may climb out, a link it lets through must stay inside, and names
// of one place must compare and hash alike.
//
// Input: pattern, name and link target, separated by a zero byte; the first
// byte's low bits choose the separators and recursion.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "extraction/name_filter.h"
#include "fuzz_check.h"
#include "output/output_folder.h"
#include "sevenzip/repeated_names.h"

using namespace archiver;

namespace {

std::vector<std::string> Fields(std::string_view input) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; fields.size() < 2 && (end = input.find('\0', start)) != std::string_view::npos; start = end + 1)
        fields.emplace_back(input.substr(start, end - start));
    fields.emplace_back(input.substr(start));
    while (fields.size() < 3) fields.emplace_back();
    return fields;
}

void CheckSteps(const EntryPath& path, bool backslashSeparates) {
    for (const std::string& step : path.parts) {
        FUZZ_CHECK(!step.empty() && step != "." && step != "..");
        FUZZ_CHECK(step.find('/') == std::string::npos);
        if (backslashSeparates) FUZZ_CHECK(step.find('\\') == std::string::npos);
    }
    // Split again, the steps stay as they are (a drive name that was not
    // the first step may now be refused as one).
    EntryPath again;
    if (SplitEntryName(path.Text(), backslashSeparates, again)) FUZZ_CHECK(again.parts == path.parts);
}

// Resolves the link's target step by step from its folder: it must never
// climb above the output folder.
void CheckLinkStaysInside(const EntryPath& link, std::string_view target) {
    if (!LinkTargetStaysInside(link, target)) return;
    FUZZ_CHECK(!target.empty() && target[0] != '/');
    long depth = link.parts.empty() ? 0 : static_cast<long>(link.parts.size()) - 1;
    size_t start = 0;
    while (start <= target.size()) {
        const size_t end = std::min(target.find('/', start), target.size());
        const std::string_view step = target.substr(start, end - start);
        if (step == "..")
            FUZZ_CHECK(--depth >= 0);
        else if (!step.empty() && step != ".")
            ++depth;
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool backslashSeparates = data[0] & 1, recursive = data[0] & 2;
    const std::vector<std::string> fields = Fields(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    const std::string &pattern = fields[0], &name = fields[1], &target = fields[2];

    EntryPath path;
    if (SplitEntryName(name, backslashSeparates, path)) {
        CheckSteps(path, backslashSeparates);
        CheckLinkStaysInside(path, target);
        // The place a name stands for is the one its steps make.
        if (backslashSeparates) {
            FUZZ_CHECK(CompareEntryPlaces(name, path.Text()) == 0);
            FUZZ_CHECK(HashEntryPlace(name) == HashEntryPlace(path.Text()));
        }
        const NameFilter everything({}, recursive);
        FUZZ_CHECK(everything.Takes(path.Text()));
        const NameFilter filter({pattern}, recursive);
        (void)filter.Takes(path.Text());
    }
    const int order = CompareEntryPlaces(name, target);
    FUZZ_CHECK(order == -CompareEntryPlaces(target, name));
    if (order == 0) FUZZ_CHECK(HashEntryPlace(name) == HashEntryPlace(target));
    return 0;
}
