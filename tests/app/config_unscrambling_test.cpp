/*
 * Tests the unscrambling of stored configuration values, the hash and hex helpers it relies on,
 * and the cutting of key-delimited configuration texts. The round-trip test builds stored values
 * as a hex body followed by the nine-character check text. It expects the empty text whenever the
 * check, the key or the stored form is wrong.
 */
#include "app/startup/config_unscrambling.h"

#include <gtest/gtest.h>

#include <cctype>

#include "app/startup/read_configuration.h"
#include "base/gbk.h"
#include "base/hex_text.h"
#include "support/crypto/hash_text.h"

namespace qinglan {
namespace {

TEST(ConfigUnscrambling, RoundTripsAndRejectsBadChecks) {
    const Text& key = ConfigKeyText();
    const Text check = ConfigCheckText(key);
    ASSERT_EQ(check.size(), 9u);
    Text lowerCheck = check;
    for (char& c : lowerCheck) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The check must contain letters; otherwise the lower-case row would say nothing about
    // case-sensitive comparison.
    ASSERT_NE(lowerCheck, check);
    const char mask = static_cast<char>(kUnscramblingMask);
    // With the mask 0x5A, the hex bytes 1B 18 decode to "AB".
    const struct {
        const char* name;
        Text stored;
        Text expected;
    } cases[] = {
        {"plain id", ScrambleConfigValue("DocId-42", key), "DocId-42"},
        {"hex digits of either case", "1b18" + check, "AB"},
        {"lower-case check fails", "1B18" + lowerCheck, ""},
        {"only the check: no body", check, ""},
        {"odd body: the last digit alone", "1B1" + check, Text("A") + static_cast<char>(0x01 ^ mask)},
        {"a zero byte cuts the id", "1B5A18" + check, "A"},
        {"shorter than the check", "ABC", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(UnscrambleConfigValue(c.stored, key), c.expected) << c.name;
    // A value scrambled under one key fails under another, because the check text is derived from
    // the key.
    EXPECT_EQ(UnscrambleConfigValue(ScrambleConfigValue("x", key), Gbk("另一个钥匙")), "");
}

TEST(ConfigUnscrambling, TheCarriedDefaultDecodesToOurDocumentId) {
    // Pins one stored value to its expected id, so any change to the mask, key or check handling
    // breaks this test.
    EXPECT_EQ(UnscrambleConfigValue("1E0B3722323837082C3E686F2938681C311B5DFF292", ConfigKeyText()),
              "DQmxhbmRvd25sb2Fk");
}

TEST(HashAndHexText, Digests) {
    EXPECT_EQ(Md5HexText(TextToBytes("abc")), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5HexText({}), "d41d8cd98f00b204e9800998ecf8427e");
    // Id 0x8003 gives the same digest as Md5HexText, but in upper case. An id the function does
    // not know gives the empty text.
    EXPECT_EQ(HashToHexText(TextToBytes("abc"), 0x8003, 16), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(HashToHexText(TextToBytes("abc"), 0x1234, 16), "");  // unknown algorithm
}

TEST(HashAndHexText, HexNumbersAndBytes) {
    EXPECT_EQ(HexTextToInt64("ff"), 255u);
    EXPECT_EQ(HexTextToInt64("0x1G2"), 0x12u);  // every non-digit skipped: 0,1,2 with x and G dropped
    EXPECT_EQ(HexTextToInt64("123456789abcdef01"), 0x23456789abcdef01u);  // the 16 nearest the end
    EXPECT_EQ(HexTextToInt64(""), 0u);
    // An odd digit count turns the last digit into a byte of its own: F becomes 0x0F.
    EXPECT_EQ(HexTextToBytes("4142F"), (ByteArray{0x41, 0x42, 0x0F}));
    EXPECT_EQ(HexTextToBytes(""), ByteArray{});
}

TEST(ConfigurationText, ValuesAreCutByKeyWhateverTheOrder) {
    const Text text =
        Gbk("文档名称<石墨>文档名称\r\n下载器标题<标题>下载器标题\r\n下载器文件名<包.7z>下载器文件名\r\n"
            "网页地址<http://x/>网页地址");
    EXPECT_EQ(ConfigurationValue(text, "下载器标题"), Gbk("标题"));
    EXPECT_EQ(ConfigurationValue(text, "文档名称"), Gbk("石墨"));
    EXPECT_EQ(ConfigurationValue(text, "下载器文件名"), Gbk("包.7z"));
    EXPECT_EQ(ConfigurationValue(text, "网页地址"), "http://x/");
    EXPECT_EQ(ConfigurationValue(text, "下载地址"), "");                      // missing key
    // The opening key is present but its closing copy is not; the shorter 下载 does not count as the
    // closing part.
    EXPECT_EQ(ConfigurationValue(Gbk("下载地址<abc>下载"), "下载地址"), "");  // missing closing part
}

}  // namespace
}  // namespace qinglan
