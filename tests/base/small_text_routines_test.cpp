// The one copy of each small text routine that every layer uses.
#include <gtest/gtest.h>

#include <cmath>

#include "base/ascii_case.h"
#include "base/blanks.h"
#include "base/gbk.h"
#include "base/hex_text.h"
#include "base/json_escape.h"
#include "base/leading_number.h"
#include "base/split.h"
#include "base/whole_number.h"

namespace qinglan {
namespace {

// "测" is B2 E2 and "试" is CA D4 in GBK; "\xA1\xA1" is the full-width space.
// "\x81\x41" is a double-byte character whose trail byte is the letter A.
TEST(Blanks, TrimOnlySpacesAndFullWidthSpacesAtCharacterStarts) {
    const struct {
        const char* text;
        const char* trimmed;
        const char* leadingTrimmed;
        const char* withoutBlanks;
    } cases[] = {
        {"  a b  ", "a b", "a b  ", "ab"},
        {"\xA1\xA1"
         "a\xA1\xA1",
         "a", "a\xA1\xA1", "a"},
        {"\ta\r\n", "\ta\r\n", "\ta\r\n", "\ta\r\n"},                      // tabs, CR and LF are no blanks
        {"\xB2\xA1\xA1", "\xB2\xA1\xA1", "\xB2\xA1\xA1", "\xB2\xA1\xA1"},  // A1 after a lead byte is a trail byte
        {"   ", "", "", ""},
        {"", "", "", ""},
        {" \xA1", "\xA1", "\xA1", "\xA1"},  // a lone lead byte at the end stays
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << c.text;
        EXPECT_EQ(TrimLeadingBlanks(c.text), c.leadingTrimmed) << c.text;
        EXPECT_EQ(RemoveBlanks(c.text), c.withoutBlanks) << c.text;
    }
    EXPECT_EQ(TrimSpacesAndTabs(" \tkey = v\t "), "key = v");
    EXPECT_EQ(TrimSpacesAndTabs("\xA1\xA1v"), "\xA1\xA1v");
}

TEST(Split, PiecesBetweenSeparatorsNeverInsideACharacter) {
    const struct {
        const char* text;
        const char* separator;
        std::vector<Text> pieces;
    } cases[] = {
        {"a; b; c", "; ", {"a", "b", "c"}},
        {"a;;b", ";", {"a", "", "b"}},
        {"a;b;", ";", {"a", "b"}},
        {";a", ";", {"", "a"}},
        {"", ";", {}},
        {"abc", "", {"abc"}},
        {"\x81\x41"
         "A",
         "A",
         {"\x81\x41"}},  // the trail byte 41 is no separator
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text, c.separator), c.pieces) << c.text;
    EXPECT_EQ(Split("aXbxc", "x"), (std::vector<Text>{"aXb", "c"}));
    EXPECT_EQ(Split("aXbxc", "x", true), (std::vector<Text>{"a", "b", "c"}));
    EXPECT_EQ(JoinWith({"a", "", "b"}, "-"), "a--b");
    EXPECT_EQ(JoinWith({}, "-"), "");
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(LowerAscii("HeLLo-1"), "hello-1");
    EXPECT_EQ(UpperAscii("abc0f"), "ABC0F");
    EXPECT_EQ(LowerAscii("\x81\x41"
                         "A"),
              "\x81\x41"
              "a");
    EXPECT_TRUE(EqualsIgnoringAsciiCase("Content-Type", "content-TYPE"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\x81\x41", "\x81\x61"));  // trail bytes compare exactly
    EXPECT_FALSE(EqualsIgnoringAsciiCase("ab", "abc"));
    EXPECT_TRUE(EqualsIgnoringAsciiCase(Gbk("配置"), Gbk("配置")));
}

TEST(LeadingNumber, TheDecimalNumberATextBeginsWith) {
    const struct {
        const char* text;
        double number;
    } cases[] = {
        {"2048", 2048}, {"12.5kb", 12.5}, {"-0.25", -0.25}, {"+7", 7},   {".5", 0.5},
        {"5.", 5},      {"1e3", 1000},    {"2E-2x", 0.02},  {"3e", 3},   {"4e+", 4},
        {"", 0},        {"-", 0},         {".", 0},         {"-.", 0},   {" 5", 0},
        {"abc", 0},     {"inf", 0},       {"nan", 0},       {"0x10", 0}, {"8080/path", 8080},
    };
    for (const auto& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.number) << c.text;
}

TEST(WholeNumber, TruncatedTowardZeroAndKeptInRange) {
    const struct {
        double value;
        int asInt;
        std::int64_t asInt64;
    } cases[] = {
        {2.9, 2, 2},
        {-2.9, -2, -2},
        {4294967295.0, 2147483647, 4294967295},
        {-3e9, -2147483647 - 1, -3000000000},
        {1e300, 2147483647, INT64_MAX},
        {-1e300, -2147483647 - 1, INT64_MIN},
        {9223372036854775808.0, 2147483647, INT64_MAX},
        {NAN, 0, 0},
        {INFINITY, 0, 0},
        {-INFINITY, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TruncateToInt(c.value), c.asInt) << c.value;
        EXPECT_EQ(TruncateToInt64Clamped(c.value), c.asInt64) << c.value;
    }
}

TEST(JsonStringContent, ValuesCannotLeaveTheirString) {
    EXPECT_EQ(JsonStringContent("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(JsonStringContent("\b\f\n\r\t\x01"), "\\b\\f\\n\\r\\t\\u0001");
    EXPECT_EQ(JsonStringContent("it's"), "it's");
    EXPECT_EQ(JsonStringContent("it's", {.escapeApostrophes = true}), "it\\'s");
    // 0x5C as the trail byte of a double-byte character is no backslash.
    EXPECT_EQ(JsonStringContent("\x81\x5C\""), "\x81\x5C\\\"");
    EXPECT_EQ(JsonStringContent("\x81"), "\x81");
}

TEST(HexText, BytesAndDigits) {
    EXPECT_EQ(BytesToHexText({0x0A, 0xFF, 0x00}), "0AFF00");
    EXPECT_EQ(HexTextToBytes("0aFF0"), (ByteArray{0x0A, 0xFF, 0x00}));
    int pairs = 0;
    EXPECT_EQ(HexTextToBytes("0102", [&] { ++pairs; }), (ByteArray{1, 2}));
    EXPECT_EQ(pairs, 2);
    EXPECT_EQ(HexTextToInt64("x1-f"), 0x1Fu);
    EXPECT_EQ(HexTextToInt64("11223344556677889"), 0x1223344556677889u);  // the 16 nearest the end
}

TEST(HexText, DoubleByteCharactersAreNoDigits) {
    // 丄 is 81 41: its trail byte has the value of the letter A.
    const struct {
        const char* text;
        std::uint64_t value;
        ByteArray bytes;
    } cases[] = {
        {"\x81\x41", 0, {0}},
        {"1\x81\x41", 1, {1}},
        {"\x81\x41"
         "2",
         2,
         {2}},
        {"1\x81\x41"
         "2",
         0x12,
         {1, 2}},
        {"12\x81\x41", 0x12, {0x12, 0}},
        {"\xA3\xC1"
         "f",
         0xF,
         {0xF}},                // a full-width letter A is no digit either
        {"a\x81", 0xA, {0xA}},  // a lone lead byte at the end
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexTextToInt64(c.text), c.value) << c.text;
        EXPECT_EQ(HexTextToBytes(c.text), c.bytes) << c.text;
    }
}

TEST(GbkConversion, RoundTripsAndReplacements) {
    EXPECT_EQ(Utf8ToGbk("测试"), "\xB2\xE2\xCA\xD4");
    EXPECT_EQ(GbkToUtf8("\xB2\xE2\xCA\xD4"), "测试");
    EXPECT_EQ(ToUtf16("\xB2\xE2", Charset::Gbk), u"测");
    EXPECT_EQ(ToUtf16(std::string_view("a\0b", 3), Charset::Utf8), std::u16string(u"a\0b", 3));
    EXPECT_EQ(ToUtf16("\xFF", Charset::Utf8), u"\uFFFD");
    EXPECT_EQ(FromUtf16(u"a\xD800"
                        "b",
                        Charset::Gbk),
              "a?b");                       // a lone surrogate
    EXPECT_EQ(&Gbk("测试"), &Gbk("测试"));  // converted once
}

}  // namespace
}  // namespace qinglan
