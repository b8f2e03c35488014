/*
 * Tests for GBK-aware cutting and searching of byte text. TextLeftOf and TextRightOf pick one
 * occurrence of a separator by a signed position. TextBetween takes what lies between a pair of
 * markers. The byte helpers find, slice and replace text. Most tests are tables. Left and right
 * cases share one row type by passing the function as a pointer. Throughout, a match may only
 * start at a character start, so a lead byte and its trail byte are never split.
 */
#include "support/text/text_cutting.h"

#include <gtest/gtest.h>

#include <climits>

#include "base/gbk.h"
#include "base/text_ops.h"

namespace qinglan {
namespace {

// One cut to check. `cut` is LeftOf or RightOf, so both directions fit one table, and `name`
// labels a failing row.
struct CutCase {
    const char* name;
    Text (*cut)(const Text&, const Text&, long long, bool);
    const char* text;
    const char* separator;
    long long position;
    const char* expected;
};

// Wrappers with the exact signature of CutCase::cut. Each forwards all four arguments unchanged.
Text LeftOf(const Text& t, const Text& s, long long p, bool i) { return TextLeftOf(t, s, p, i); }
Text RightOf(const Text& t, const Text& s, long long p, bool i) { return TextRightOf(t, s, p, i); }

TEST(TextCutting, LeftAndRightOfChooseTheOccurrenceByPosition) {
    // Positions are 1-based over L bytes. For left, 0 takes the first occurrence, p>0 takes the
    // first at or after byte p, and -m takes the last within the first L-m bytes. For right, 0
    // takes the last, n takes the last within the first L-n bytes, and -p takes the first at or
    // after byte p. Example: right 2 on "a/b/c/" (L=6) searches "a/b/", finds '/' at byte 4 and
    // returns "c/".
    const CutCase cases[] = {
        {"left, first", LeftOf, "a/b/c", "/", 0, "a"},
        {"left, last", LeftOf, "a/b/c", "/", -1, "a/b"},
        {"left, last within L-2", LeftOf, "a/b/c/", "/", -2, "a/b"},
        {"left, from position 3", LeftOf, "a/b/c", "/", 3, "a/b"},
        {"left, none", LeftOf, "abc", "/", 0, ""},
        {"left, empty separator", LeftOf, "abc", "", 0, ""},
        {"right, last", RightOf, "a/b/c", "/", 0, "c"},
        {"right, first", RightOf, "a/b/c", "/", -1, "b/c"},
        {"right, last within L-2", RightOf, "a/b/c/", "/", 2, "c/"},
        {"right, first at or after 3", RightOf, "a/b/c", "/", -3, "c"},
        {"right, none", RightOf, "abc", "/", 0, ""},
        {"right, empty separator", RightOf, "abc", "", 0, "abc"},
        {"right, multi-byte separator", RightOf, "k=>v=>w", "=>", -1, "v=>w"},
    };
    // The last argument is false for every row; case folding is tested only through TextBetween
    // and the search helpers.
    for (const auto& c : cases) EXPECT_EQ(c.cut(c.text, c.separator, c.position, false), c.expected) << c.name;
}

// The right marker is searched for only after the left one. So "a#b" with '#' twice has no closing
// marker, and adjacent markers give "". A start of 3 in "k=1;k=2;" skips the "k=" at byte 1. A
// final true folds case, so "a" and "c" match "A" and "C".
TEST(TextCutting, BetweenFindsTheFirstPairOfMarkers) {
    EXPECT_EQ(TextBetween("a#b#c", "#", "#"), "b");
    EXPECT_EQ(TextBetween("a#b", "<", "#"), "");
    EXPECT_EQ(TextBetween("a#b", "#", "#"), "");
    EXPECT_EQ(TextBetween("x<>y", "<", ">"), "");
    EXPECT_EQ(TextBetween("k=1;k=2;", "k=", ";", 3), "2");
    EXPECT_EQ(TextBetween("ABC", "a", "c", 1, true), "B");
    EXPECT_EQ(TextBetween("ABC", "a", "c", 1, false), "");
}

// Inside a marker, the GBK word #引号 stands for a double quote, so "href=#引号" matches href=" in the
// page. The searched text is taken as it is.
TEST(TextCutting, BetweenTakesQuoteWordForDoubleQuote) {
    const Text page = "<a href=\"x.7z\">#引号</a>";
    EXPECT_EQ(TextBetween(page, Gbk("href=#引号"), Gbk("#引号>")), "x.7z");
    EXPECT_EQ(TextBetween(Gbk("a#引号b#引号"), "a", "b"), Gbk("#引号"));  // the text itself is never changed
}

// Starts of 0 or below act like 1. A start past the end, such as 4 on the three bytes "#b#", finds
// nothing.
TEST(TextCutting, BetweenWithEmptyMarkersAndOutOfRangeStarts) {
    EXPECT_EQ(TextBetween("abc;", "", ";", 3), "abc");  // empty left marker cuts from the first byte
    EXPECT_EQ(TextBetween("abc;", "a", ""), "");        // empty right marker never cuts
    EXPECT_EQ(TextBetween("#b#", "#", "#", 0), "b");
    EXPECT_EQ(TextBetween("#b#", "#", "#", -5), "b");
    EXPECT_EQ(TextBetween("#b#", "#", "#", 4), "");
}

TEST(TextCutting, NeverMatchesInsideADoubleByteCharacter) {
    // 中 is D6 D0 and 文 is CE C4 in GBK: the pair "D0 CE" spans both characters.
    const Text text = Gbk("中文");
    // D6 D0 CE C4: the pair D0 CE starts on a trail byte, so neither search direction reports it.
    ASSERT_EQ(text, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(FindText(text, "\xD0\xCE"), -1);
    EXPECT_EQ(FindTextFromEnd(text, "\xD0\xCE"), -1);
    EXPECT_EQ(FindText(text, "\xCE\xC4"), 3);
    // Byte 0x5B is '[' as a single byte, and a valid trail byte: 81 5B is one character.
    const Text mixed = "\x81[x[";
    // The '[' at byte 2 is the trail of 81 5B. Only the one at byte 4 counts, so there is no
    // second marker and nothing after the first '['.
    EXPECT_EQ(TextBetween(mixed, "[", "["), "");
    EXPECT_EQ(FindText(mixed, "["), 4);
    EXPECT_EQ(TextRightOf(mixed, "[", -1), "");
    // A start inside a character begins with the next character.
    EXPECT_EQ(FindText(text, "\xCE\xC4", 2), 3);
}

TEST(TextOps, LeftRightMidAndReplace) {
    EXPECT_EQ(LeftBytes("abc", 0), "");
    EXPECT_EQ(LeftBytes("abc", 9), "abc");
    EXPECT_EQ(RightBytes("abc", 2), "bc");
    EXPECT_EQ(MidBytes("abcdef", 2, 3), "bcd");
    // MidBytes takes a 1-based start and clips the length. A start of 0, or a start past the end,
    // gives "".
    EXPECT_EQ(MidBytes("abc", 3, 9), "c");
    EXPECT_EQ(MidBytes("abc", 4, 1), "");
    EXPECT_EQ(MidBytes("abc", 0, 1), "");
    EXPECT_EQ(ReplaceAll("a&amp;b&amp;", "&amp;", "&"), "a&b&");
    // Replacement runs left to right without overlap: "aa" is consumed at bytes 1-2, leaving one
    // "a".
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(FindText("", ""), -1);
    EXPECT_EQ(FindText("abc", "", 2), 1);
    EXPECT_EQ(FindTextFromEnd("abab", "ab", 4), 1);
    EXPECT_EQ(FindTextFromEnd("abab", "AB", std::nullopt, true), 3);
}

// Every case on "a/b/c" finds no occurrence once the searched window is empty or lies outside the
// text, including the extreme values of long long.
TEST(TextCutting, PositionsOutsideTheTextChooseNoOccurrence) {
    // L = 5. TextLeftOf -m searches the first L-m bytes, TextRightOf n the first
    // L-n bytes: once those hold nothing, there is no occurrence.
    const CutCase cases[] = {
        {"left -4: the first byte only", LeftOf, "a/b/c", "/", -4, ""},
        {"left -3: the first two bytes", LeftOf, "a/b/c", "/", -3, "a"},
        {"left -5: no bytes", LeftOf, "a/b/c", "/", -5, ""},
        {"left -6: before the text", LeftOf, "a/b/c", "/", -6, ""},
        {"left -100", LeftOf, "a/b/c", "/", -100, ""},
        {"left 5: the last byte", LeftOf, "a/b/c", "/", 5, ""},
        {"left 6: beyond the text", LeftOf, "a/b/c", "/", 6, ""},
        {"right 3: the first two bytes", RightOf, "a/b/c", "/", 3, "b/c"},
        {"right 4: the first byte only", RightOf, "a/b/c", "/", 4, ""},
        {"right 5: no bytes", RightOf, "a/b/c", "/", 5, ""},
        {"right 6: before the text", RightOf, "a/b/c", "/", 6, ""},
        {"right 100", RightOf, "a/b/c", "/", 100, ""},
        {"right -4: from byte 4", RightOf, "a/b/c", "/", -4, "c"},
        {"right -6: beyond the text", RightOf, "a/b/c", "/", -6, ""},
        {"right, empty separator, no bytes", RightOf, "abc", "", 3, ""},
        {"left, the type's lowest", LeftOf, "a/b/c", "/", LLONG_MIN, ""},
        {"left, the type's highest", LeftOf, "a/b/c", "/", LLONG_MAX, ""},
        {"right, the type's lowest", RightOf, "a/b/c", "/", LLONG_MIN, ""},
        {"right, the type's highest", RightOf, "a/b/c", "/", LLONG_MAX, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.cut(c.text, c.separator, c.position, false), c.expected) << c.name;

    // FindTextFromEnd accepts a match only if it ends before byte `start`. With '/' at 2 and 4:
    // start 5 gives 4, starts 3-4 give 2, and 2 or below give -1. No start, or one past the end,
    // searches the whole text.
    const struct {
        std::optional<long long> start;
        long long found;
    } fromEnd[] = {{std::nullopt, 4}, {6, 4},  {99, 4}, {5, 4},   {4, 2},         {3, 2},
                   {2, -1},           {1, -1}, {0, -1}, {-3, -1}, {LLONG_MIN, -1}};
    // value_or(-99) gives the no-start row a printable label in failure output.
    for (const auto& c : fromEnd) EXPECT_EQ(FindTextFromEnd("a/b/c", "/", c.start), c.found) << c.start.value_or(-99);
}

// Each row checks that bytes lying inside a double-byte character are never replaced.
TEST(TextOps, ReplaceMatchesOnlyAtCharacterStarts) {
    // 運 誠 錦 衆 end in 5C, the backslash; 啊、 is B0 A1 A1 A2, whose middle
    // bytes are the full-width space A1 A1.
    const struct {
        const char* text;
        const char* from;
        const char* to;
        const char* replaced;
    } cases[] = {
        {"C:\\\xDF\x5C\\dht.dat", "\\", "/", "C:/\xDF\x5C/dht.dat"},
        {"\xD5\x5C\xE5\x5C\xD0\x5C\\", "\\", "/", "\xD5\x5C\xE5\x5C\xD0\x5C/"},
        {"\xB0\xA1\xA1\xA2", "\xA1\xA1", "", "\xB0\xA1\xA1\xA2"},
        {"\xA1\xA1\xB0\xA1\xA1\xA1", "\xA1\xA1", "-", "-\xB0\xA1-"},
        {"\x81\x41"
         "A\x81\x41",
         "A", "b",
         "\x81\x41"
         "b\x81\x41"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceAll(c.text, c.from, c.to), c.replaced) << c.text;
}

TEST(TextOps, ASearchRunWalksOnFromWhereItStopped) {
    const Text text = "\x81[a[\x81[b[";
    // TextSearch remembers where its walk stopped. A later start continues from there; an earlier
    // start restarts from byte 1, so results stay the same either way.
    TextSearch search(text);
    EXPECT_EQ(search.Find("[", 1), 4);
    EXPECT_EQ(search.Find("[", 5), 8);
    EXPECT_EQ(search.Find("[", 2), 4);  // a start behind walks again from the first byte
    EXPECT_EQ(search.Find("[", 9), -1);
    // The true flag folds case, so "ab" matches "Ab" at 2 and "aB" at 5.
    TextSearch folded("xAbxaB", true);
    EXPECT_EQ(folded.Find("ab", 1), 2);
    EXPECT_EQ(folded.Find("ab", 3), 5);
}

}  // namespace
}  // namespace qinglan
