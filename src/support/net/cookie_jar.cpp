#include "support/net/cookie_jar.h"

#include <string_view>

#include "base/blanks.h"
#include "base/text_ops.h"

namespace qinglan {
namespace {

constexpr std::string_view kSeparator = "; ";
// A cookie item ends at a line break as it ends at a ";": no item can hold
// one, so the jar text never goes out as more than one header line.
constexpr std::string_view kLineEnds = "\r\n";
constexpr std::string_view kItemEnds = ";\r\n";

// Every search in the jar starts with ';', a byte that never occurs inside a
// GBK character, so a plain byte search finds exactly what a character-wise
// search finds, and a value in another encoding (UTF-8 from a web server)
// cannot hide the separator behind it. Positions from 1, -1 when absent.
long long FindFrom(std::string_view text, std::string_view pattern, long long start) {
    if (start < 1) start = 1;
    if (static_cast<unsigned long long>(start) > text.size() + 1) return -1;
    const size_t at = text.find(pattern, static_cast<size_t>(start - 1));
    return at == std::string_view::npos ? -1 : static_cast<long long>(at) + 1;
}

// The offset of the last character of a non-empty text.
size_t LastCharStart(std::string_view text) {
    size_t last = 0;
    for (size_t at = 0; at < text.size(); at += CharLengthAt(text, at)) last = at;
    return last;
}

bool EndsWithDeleted(std::string_view item) {
    if (item.size() < 8) return false;
    const std::string_view tail = item.substr(item.size() - 8);
    return tail == "=deleted" || tail == "=DELETED" || tail == "=Deleted";
}

bool StartsWithSeparator(std::string_view text) { return text.substr(0, 2) == kSeparator; }
bool EndsWithSeparator(std::string_view text) { return text.size() >= 2 && text.substr(text.size() - 2) == kSeparator; }

}  // namespace

Text CookieJar::Text() const {
    const std::string_view jar(jar_);
    if (jar.size() < 4) return {};
    return qinglan::Text(jar.substr(2, jar.size() - 4));
}

const Text& CookieJar::Text(const qinglan::Text& text) {
    qinglan::Text stored(TextView(text));
    if (!StartsWithSeparator(stored)) stored.insert(0, kSeparator);
    if (!EndsWithSeparator(stored)) {
        const size_t last = LastCharStart(stored);
        const bool endsInSemicolon = stored[last] == ';' && last + 1 == stored.size();
        const bool endsInBlank =
            BlankLengthAt(stored, last) != 0 && last + BlankLengthAt(stored, last) == stored.size();
        if (!endsInSemicolon) stored += ';';
        if (!endsInBlank) stored += ' ';
    }
    jar_ = std::move(stored);
    SetLength();
    return text;
}

Text CookieJar::Get(const qinglan::Text& name, std::optional<bool> withName) const {
    const qinglan::Text key = qinglan::Text(kSeparator) + qinglan::Text(TextView(name)) + "=";
    const long long found = FindFrom(jar_, key, 1);
    if (found < 0) return {};
    const long long entryStart = found + 2;
    const long long valueStart = found + static_cast<long long>(key.size());
    const long long end = FindFrom(jar_, ";", valueStart - 1);
    if (end < 0) return {};
    const long long start = withName.value_or(false) ? entryStart : valueStart;
    return MidBytes(jar_, start, end - start);
}

void CookieJar::StartIfEmpty() {
    if (jar_.empty()) {
        jar_ = qinglan::Text(kSeparator);
        SetLength();
    }
}

// Cuts from the "; " that opens an entry up to the "; " that follows it, so
// the jar keeps its form.
bool CookieJar::CutEntry(long long entryStart, long long nextSeparator) {
    jar_.erase(static_cast<size_t>(entryStart - 1), static_cast<size_t>(nextSeparator - entryStart));
    return true;
}

bool CookieJar::Remove(const qinglan::Text& names) {
    const qinglan::Text cleaned = RemoveBlanks(TextView(names));
    bool changed = false;
    size_t at = 0;
    while (at <= cleaned.size()) {
        const size_t semicolon = cleaned.find(';', at);
        const bool last = semicolon == qinglan::Text::npos;
        const std::string_view piece =
            std::string_view(cleaned).substr(at, last ? qinglan::Text::npos : semicolon - at);
        if (last && piece.empty()) break;
        const std::string_view name = piece.substr(0, piece.find('='));
        const qinglan::Text key = qinglan::Text(kSeparator) + qinglan::Text(name) + "=";
        const long long found = FindFrom(jar_, key, 1);
        if (found > 0) {
            const long long next = FindFrom(jar_, kSeparator, found + static_cast<long long>(key.size()));
            if (next > 0) changed = CutEntry(found, next) || changed;
        }
        if (last) break;
        at = semicolon + 1;
    }
    if (changed) SetLength();
    return changed;
}

bool CookieJar::MergeItem(const qinglan::Text& item) {
    const size_t equals = item.find('=');
    if (equals == qinglan::Text::npos) return false;
    const std::string_view name = std::string_view(item).substr(0, equals);
    const bool emptyValue = equals + 1 == item.size();
    const qinglan::Text key = qinglan::Text(kSeparator) + qinglan::Text(name) + "=";
    const long long found = FindFrom(jar_, key, 1);
    if (found > 0) {
        const long long next = FindFrom(jar_, kSeparator, found + static_cast<long long>(key.size()));
        if (next < 0) return false;
        if (emptyValue) return CutEntry(found, next);
        // The old entry runs from just after its "; " up to the following "; ".
        jar_.replace(static_cast<size_t>(found + 1), static_cast<size_t>(next - found - 2), item);
        return true;
    }
    if (emptyValue || EndsWithDeleted(item)) return false;
    jar_ += item;
    jar_ += kSeparator;
    return true;
}

bool CookieJar::Merge(const qinglan::Text& cookieText) {
    const std::string_view source = TextView(cookieText);
    if (source.empty()) return false;
    StartIfEmpty();
    const qinglan::Text cleaned = RemoveBlanks(source);
    bool changed = false;
    size_t at = 0;
    while (true) {
        const size_t semicolon = cleaned.find_first_of(kItemEnds, at);
        const bool last = semicolon == qinglan::Text::npos;
        const qinglan::Text item = cleaned.substr(at, last ? qinglan::Text::npos : semicolon - at);
        if (!item.empty()) changed = MergeItem(item) || changed;
        if (last) break;
        at = semicolon + 1;
    }
    if (changed) SetLength();
    return changed;
}

bool CookieJar::MergeSetCookie(const qinglan::Text& rawHeaders) {
    const std::string_view headers = TextView(rawHeaders);
    if (headers.empty()) return false;
    StartIfEmpty();
    constexpr std::string_view kMarker = "Set-Cookie:";
    TextSearch markers(headers, true);
    bool changed = false;
    long long found = markers.Find(kMarker, 1);
    while (found > 0) {
        const size_t itemStart = static_cast<size_t>(found - 1) + kMarker.size();
        // A header line ends at any CR or LF, so that a line ended by a bare
        // LF cannot carry the next header line into the cookie's value. A
        // line that no line end follows is not taken.
        const size_t lineEnd = headers.find_first_of(kLineEnds, itemStart);
        if (lineEnd == std::string_view::npos) break;
        const size_t semicolon = headers.find(';', itemStart);
        const size_t itemEnd = semicolon < lineEnd ? semicolon : lineEnd;
        const qinglan::Text item(TrimLeadingBlanks(headers.substr(itemStart, itemEnd - itemStart)));
        changed = MergeItem(item) || changed;
        found = markers.Find(kMarker, static_cast<long long>(itemEnd) + 1);
    }
    if (changed) SetLength();
    return changed;
}

}  // namespace qinglan
