// The cookie store of one libcurl session: names and values only, kept as one
// text so that it can go out as a Cookie header as it stands.
//
// The jar text is empty for a new jar; otherwise it is "; " followed by the
// entries, each entry (name=value) followed by "; ". Keeping a "; " on both
// sides of every entry lets a name be found by searching "; name=" alone.
// The jar never drops a cookie on its own: no domain, path or expiry is kept.
#pragma once

#include <cstdint>
#include <optional>

#include "base/text.h"

namespace qinglan {

class CookieJar {
public:
    CookieJar() = default;
    ~CookieJar() = default;
    CookieJar(const CookieJar&) = default;
    CookieJar& operator=(const CookieJar&) = default;

    // A new jar with its own copy of the jar text.
    CookieJar Copy() const { return *this; }

    // Reading: the cookie text (the jar text without its first and last "; ").
    qinglan::Text Text() const;
    // Storing: the argument, completed to begin and end with "; ", replaces the
    // whole jar; the argument itself is returned unchanged.
    const qinglan::Text& Text(const qinglan::Text& text);

    // True when the jar holds no entry text (length below 3).
    bool IsEmpty() const { return length_ < 3; }

    // The value of the first entry of that name (case-sensitive), or
    // name=value with `withName`; empty when the name is not in the jar.
    qinglan::Text Get(const qinglan::Text& name, std::optional<bool> withName = std::nullopt) const;

    // Removes the first entry of every name in a cookie text ("a; b=1"); values are ignored.
    bool Remove(const qinglan::Text& names);

    // Merges a cookie text: a new name is appended, a known one takes the new
    // value, an empty value removes it. Items end at a ";" or a line break.
    // True when the jar changed.
    bool Merge(const qinglan::Text& cookieText);

    // Merges the cookie of every "Set-Cookie:" line of raw response headers;
    // a line ends at any CR or LF, and one that no line end follows is not
    // taken. Attributes after the first ";" are ignored.
    bool MergeSetCookie(const qinglan::Text& rawHeaders);

    // The jar text itself, as it would go out.
    const qinglan::Text& JarText() const { return jar_; }
    std::int32_t Length() const { return length_; }

private:
    bool MergeItem(const qinglan::Text& item);
    bool CutEntry(long long entryStart, long long nextSeparator);
    void StartIfEmpty();
    void SetLength() { length_ = static_cast<std::int32_t>(jar_.size()); }

    qinglan::Text jar_;
    std::int32_t length_ = 0;
};

}  // namespace qinglan
