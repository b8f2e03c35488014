#include "support/text/text_cutting.h"

#include <gtest/gtest.h>

#include "base/gbk.h"
#include "base/text_ops.h"

namespace qinglan {
namespace {

struct CutCase {
    const char* name;
    Text (*cut)(const Text&, const Text&, long long, bool);
    const char* text;
    const char* separator;
    long long position;
    const char* expected;
};

Text LeftOf(const Text& t, const Text& s, long long p, bool i) { return TextLeftOf(t, s, p, i); }
Text RightOf(const Text& t, const Text& s, long long p, bool i) { return TextRightOf(t, s, p, i); }

TEST(TextCutting, LeftAndRightOfChooseTheOccurrenceByPosition) {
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
    for (const auto& c : cases) EXPECT_EQ(c.cut(c.text, c.separator, c.position, false), c.expected) << c.name;
}

TEST(TextCutting, BetweenFindsTheFirstPairOfMarkers) {
    EXPECT_EQ(TextBetween("a#b#c", "#", "#"), "b");
    EXPECT_EQ(TextBetween("a#b", "<", "#"), "");
    EXPECT_EQ(TextBetween("a#b", "#", "#"), "");
    EXPECT_EQ(TextBetween("x<>y", "<", ">"), "");
    EXPECT_EQ(TextBetween("k=1;k=2;", "k=", ";", 3), "2");
    EXPECT_EQ(TextBetween("ABC", "a", "c", 1, true), "B");
    EXPECT_EQ(TextBetween("ABC", "a", "c", 1, false), "");
}

TEST(TextCutting, BetweenTakesQuoteWordForDoubleQuote) {
    const Text page = "<a href=\"x.7z\">#引号</a>";
    EXPECT_EQ(TextBetween(page, Gbk("href=#引号"), Gbk("#引号>")), "x.7z");
    EXPECT_EQ(TextBetween(Gbk("a#引号b#引号"), "a", "b"), Gbk("#引号"));  // the text itself is never changed
}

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
    ASSERT_EQ(text, "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(FindText(text, "\xD0\xCE"), -1);
    EXPECT_EQ(FindTextFromEnd(text, "\xD0\xCE"), -1);
    EXPECT_EQ(FindText(text, "\xCE\xC4"), 3);
    // Byte 0x5B is '[' as a single byte, and a valid trail byte: 81 5B is one character.
    const Text mixed = "\x81[x[";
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
    EXPECT_EQ(MidBytes("abc", 3, 9), "c");
    EXPECT_EQ(MidBytes("abc", 4, 1), "");
    EXPECT_EQ(MidBytes("abc", 0, 1), "");
    EXPECT_EQ(ReplaceAll("a&amp;b&amp;", "&amp;", "&"), "a&b&");
    EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_EQ(FindText("", ""), -1);
    EXPECT_EQ(FindText("abc", "", 2), 1);
    EXPECT_EQ(FindTextFromEnd("abab", "ab", 4), 1);
    EXPECT_EQ(FindTextFromEnd("abab", "AB", 0, true), 3);
}

}  // namespace
}  // namespace qinglan
