/*
 * Marks which files of an archive share a path, so that all but one of them can be left out.
 * PlaceSteps splits a name into steps, and both the hash and the comparison walk those same steps,
 * so names that compare equal also hash equal. FindSupersededFiles sorts the files so that equal
 * places sit side by side, then marks all but one in each run.
 */
#include "sevenzip/repeated_names.h"

#include <algorithm>

namespace archiver {
namespace {

// The steps of an entry name, one at a time.
class PlaceSteps {
public:
    explicit PlaceSteps(std::string_view name) : name_(name) {}

    // False once there are no more.
    bool Next(std::string_view& step) {
        while (at_ < name_.size()) {
            // With no separator left, find_first_of gives npos and min turns it into the name's
            // size; at_ then passes the end and the loop stops. For example, "a//b" yields "a",
            // skips the empty step, then yields "b".
            const size_t end = std::min(name_.find_first_of("/\\", at_), name_.size());
            step = name_.substr(at_, end - at_);
            at_ = end + 1;
            if (!step.empty() && step != ".") return true;
        }
        return false;
    }

private:
    std::string_view name_;
    size_t at_ = 0;
};

struct Place {
    std::uint64_t hash;
    std::uint64_t file;
};

}  // namespace

int CompareEntryPlaces(std::string_view a, std::string_view b) {
    PlaceSteps left(a), right(b);
    for (;;) {
        std::string_view x, y;
        const bool more = left.Next(x), moreRight = right.Next(y);
        // A name whose steps run out first sorts lower, so "a" comes before "a/b".
        if (!more || !moreRight) return more ? 1 : (moreRight ? -1 : 0);
        if (const int order = x.compare(y); order != 0) return order < 0 ? -1 : 1;
    }
}

std::uint64_t HashEntryPlace(std::string_view name) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    auto add = [&hash](unsigned char byte) { hash = (hash ^ byte) * 1099511628211ull; };
    PlaceSteps steps(name);
    std::string_view step;
    while (steps.Next(step)) {
        for (const char c : step) add(static_cast<unsigned char>(c));
        // The separator after each step keeps "ab" and "a/b" from feeding the hash the same bytes.
        add('/');
    }
    return hash;
}

bool FindSupersededFiles(const SevenZipArchive& archive, bool keepFirst, CheckedArray<bool>& superseded,
                         bool& repeated) {
    repeated = false;
    CheckedArray<Place> places;
    if (!superseded.Allocate(archive.files.size()) || !places.Allocate(archive.files.size())) return false;
    for (std::uint64_t i = 0; i < archive.files.size(); ++i)
        places[i] = {HashEntryPlace(archive.Name(archive.files[i])), i};
    // Files of one place end up side by side, in archive order.
    const auto name = [&](const Place& place) { return archive.Name(archive.files[place.file]); };
    std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        const int order = CompareEntryPlaces(name(a), name(b));
        // Ties go by file index, so within a place the earliest file comes first.
        return order != 0 ? order < 0 : a.file < b.file;
    });
    for (size_t i = 0; i + 1 < places.size(); ++i) {
        if (places[i].hash != places[i + 1].hash || CompareEntryPlaces(name(places[i]), name(places[i + 1])) != 0)
            continue;
        repeated = true;
        // For a run of three equal places, keepFirst marks the second and third; otherwise the
        // first and second are marked.
        superseded[keepFirst ? places[i + 1].file : places[i].file] = true;
    }
    return true;
}

}  // namespace archiver
