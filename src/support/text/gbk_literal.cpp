/*
 * Converts between GBK and UTF-8 by passing through UTF-16 units with the platform's code-page
 * routines. Gbk() also caches one GBK conversion per literal address, so it can hand out a
 * reference that stays valid for the rest of the run.
 */
#include "support/text/gbk_literal.h"

#include <mutex>
#include <unordered_map>

#include "platform/codepage.h"

namespace qinglan {
namespace {

// Two calls: the first, with no output buffer, returns the unit count; the second fills a string
// of exactly that size. Empty input returns before the platform is asked.
std::u16string ToUnits(unsigned codePage, std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(bytes.size());
    const int units = platform::MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
    std::u16string result(static_cast<size_t>(units), u'\0');
    platform::MultiByteToWideChar(codePage, 0, bytes.data(), size, result.data(), units);
    return result;
}

std::string FromUnits(unsigned codePage, const std::u16string& units) {
    if (units.empty()) return {};
    const int size = static_cast<int>(units.size());
    const int bytes = platform::WideCharToMultiByte(codePage, 0, units.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(bytes), '\0');
    platform::WideCharToMultiByte(codePage, 0, units.data(), size, result.data(), bytes, nullptr, nullptr);
    return result;
}

}  // namespace

std::string GbkToUtf8(const Text& gbk) {
    return FromUnits(platform::kCodePageUtf8, ToUnits(platform::kCodePageGbk, TextView(gbk)));
}

Text Utf8ToGbk(std::string_view utf8) {
    return FromUnits(platform::kCodePageGbk, ToUnits(platform::kCodePageUtf8, utf8));
}

const Text& Gbk(const char* utf8Literal) {
    static std::mutex mutex;
    static std::unordered_map<const char*, Text> converted;
    std::lock_guard lock(mutex);
    // try_emplace inserts an empty entry only the first time this address is seen. The conversion
    // runs under the lock, so two threads asking for one literal convert it once. Equal texts at
    // different addresses get separate entries.
    auto [it, inserted] = converted.try_emplace(utf8Literal);
    if (inserted) it->second = Utf8ToGbk(utf8Literal);
    return it->second;  // unordered_map never moves its elements
}

}  // namespace qinglan
