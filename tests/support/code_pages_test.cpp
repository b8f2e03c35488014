/*
 * Checks the conversions between GBK, UTF-8 and UTF-16 by giving each conversion known bytes and
 * comparing the result. The cases cover a UTF-8 reply stopping at its first zero byte, UTF-16
 * output with or without a two-byte terminator, empty input giving empty output, and undecodable
 * bytes becoming the replacement character.
 */
#include "support/text/code_pages.h"

#include <gtest/gtest.h>

#include "base/gbk.h"

namespace qinglan {
namespace {

// Builds bytes from int literals so the tables need no casts.
ByteArray B(std::initializer_list<int> bytes) {
    ByteArray out;
    for (int b : bytes) out.push_back(static_cast<std::uint8_t>(b));
    return out;
}

TEST(CodePages, GbkToUtf8) {
    const Text chinese = "\xD6\xD0\xCE\xC4";  // 中文
    EXPECT_EQ(GbkTextToUtf8Text(chinese), "\xE4\xB8\xAD\xE6\x96\x87");
    EXPECT_EQ(GbkTextToUtf8Bytes(chinese), B({0xE4, 0xB8, 0xAD, 0xE6, 0x96, 0x87}));
    EXPECT_EQ(GbkTextToUtf8Text(""), "");
    EXPECT_EQ(GbkTextToUtf8Text("abc"), "abc");
}

TEST(CodePages, Utf8ReplyToGbkStopsAtZeroByte) {
    ByteArray reply = B({0xE4, 0xB8, 0xAD, 0x00, 0xE6, 0x96, 0x87});
    // Only the bytes before 0x00 are converted; the rest of the reply is ignored.
    EXPECT_EQ(Utf8BytesToGbkText(reply), "\xD6\xD0");
    EXPECT_EQ(Utf8BytesToGbkText(B({0x00, 0x41})), "");
    EXPECT_EQ(Utf8BytesToGbkText({}), "");
}

TEST(CodePages, Utf16Forms) {
    // With terminator, and cut without one.
    EXPECT_EQ(GbkTextToUtf16("A\xD6\xD0"), B({0x41, 0, 0x2D, 0x4E, 0, 0}));
    EXPECT_EQ(GbkTextToUtf16("A\xD6\xD0", true), B({0x41, 0, 0x2D, 0x4E}));
    EXPECT_EQ(TextToUtf16("\xE4\xB8\xAD"), B({0x2D, 0x4E, 0, 0, 0, 0}));  // sized in the ANSI code page
    EXPECT_EQ(Utf16ToText(B({0x2D, 0x4E, 0, 0})), "\xD6\xD0");
    EXPECT_EQ(Utf16ToText(B({0x2D, 0x4E}), platform::kCodePageUtf8), "\xE4\xB8\xAD");
    // Conversion stops at the first 16-bit zero unit, so the 0x43 after it is lost.
    EXPECT_EQ(Utf16BytesToGbkText(B({0x41, 0, 0x42, 0, 0, 0, 0x43, 0})), "AB");
    EXPECT_EQ(Utf16BytesToMultiByte({}, platform::kCodePageUtf8), ByteArray{});
    // A zero byte at the start ends the input before any character.
    EXPECT_EQ(MultiByteToUtf16Bytes(B({0, 0x41}), platform::kCodePageUtf8), ByteArray{});
}

// Every empty reply passes through these: an empty array has no address, so
// none of them may copy from it (the sanitizer run checks that).
TEST(CodePages, EmptyInputGivesEmptyResults) {
    const ByteArray none;
    EXPECT_EQ(Utf8BytesToGbkText(none), "");
    EXPECT_EQ(Utf16BytesToGbkText(none), "");
    EXPECT_EQ(Utf16BytesToText(none), "");
    EXPECT_EQ(Utf16ToText(none), "");
    EXPECT_EQ(Utf16BytesToMultiByte(none, platform::kCodePageGbk), none);
    EXPECT_EQ(MultiByteToUtf16Bytes(none, platform::kCodePageGbk), none);
    EXPECT_EQ(TextToUtf16(""), none);
    EXPECT_EQ(GbkTextToUtf16("", true), none);
    EXPECT_EQ(GbkTextToUtf8Bytes(""), none);
    EXPECT_EQ(TrimUtf16AtNull(none, true), none);
}

TEST(CodePages, TrimUtf16AtNull) {
    EXPECT_EQ(TrimUtf16AtNull(B({0x41, 0, 0, 0, 0x42, 0})), B({0x41, 0}));
    EXPECT_EQ(TrimUtf16AtNull(B({0x41, 0, 0x42, 0}), true), B({0x41, 0, 0x42, 0, 0, 0}));
    // One byte is no whole UTF-16 unit, so nothing is kept.
    EXPECT_EQ(TrimUtf16AtNull(B({0x41})), ByteArray{});
    // A zero unit at the start leaves nothing before it.
    EXPECT_EQ(TrimUtf16AtNull(B({0, 0, 0x41, 0})), ByteArray{});
}

TEST(CodePages, UndecodableBytesBecomeReplacementCharacters) {
    // A lone lead byte at the end is no GBK character.
    EXPECT_EQ(Utf16BytesToText(MultiByteToUtf16Bytes(B({0x41, 0x81}), platform::kCodePageGbk), platform::kCodePageUtf8),
              "A\xEF\xBF\xBD");
    // Valid GBK text comes back unchanged after going through UTF-8 and back.
    EXPECT_EQ(Utf8ToGbk(GbkToUtf8(Gbk("青岚下载器"))), Gbk("青岚下载器"));
}

}  // namespace
}  // namespace qinglan
