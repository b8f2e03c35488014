/*
 * Finds, trims and removes blanks by stepping through the text one character at a time, asking
 * BlankLengthAt at each start and skipping a blank by its own length.
 */
#include "base/blanks.h"

namespace qinglan {

size_t BlankLengthAt(std::string_view text, size_t at) {
    if (text[at] == ' ') return 1;
    // The full-width space needs both bytes inside the text, so a lone A1 at the end is no blank.
    if (static_cast<unsigned char>(text[at]) == 0xA1 && at + 1 < text.size() &&
        static_cast<unsigned char>(text[at + 1]) == 0xA1)
        return 2;
    return 0;
}

std::string_view TrimBlanks(std::string_view text) {
    size_t begin = 0;
    size_t end = 0;  // just after the last character that is no blank
    for (size_t at = 0; at < text.size();) {
        if (const size_t blank = BlankLengthAt(text, at)) {
            // begin moves only while every character so far was blank, so it stops at the first
            // character that is no blank.
            if (begin == at) begin += blank;
            at += blank;
            continue;
        }
        at += CharLengthAt(text, at);
        // Example: "  ab " gives begin 2 and end 4, so "ab"; a text of blanks only leaves end at 0
        // and gives an empty view.
        end = at;
    }
    return end > begin ? text.substr(begin, end - begin) : std::string_view();
}

std::string_view TrimLeadingBlanks(std::string_view text) {
    size_t at = 0;
    while (at < text.size()) {
        const size_t blank = BlankLengthAt(text, at);
        if (!blank) break;
        at += blank;
    }
    return text.substr(at);
}

Text RemoveBlanks(std::string_view text) {
    Text result;
    result.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (const size_t blank = BlankLengthAt(text, at)) {
            at += blank;
            continue;
        }
        const size_t length = CharLengthAt(text, at);
        result.append(text.substr(at, length));
        at += length;
    }
    return result;
}

std::string_view TrimSpacesAndTabs(std::string_view text) {
    // Unlike the routines above, this one checks single bytes and not character starts.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace qinglan
