// The INI layer on real files: GBK bytes kept, names found as the settings
// code expects, and writes that change only their own entry.
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "base/gbk.h"
#include "helpers/temp_folder.h"
#include "platform/files.h"

namespace qinglan::platform {
namespace {

class IniFileTest : public ::testing::Test {
protected:
    void Write(const Text& content) { ASSERT_TRUE(WriteFileBytes(path_, TextToBytes(content))); }
    Text Content() const { return BytesToText(ReadFileBytes(path_)); }

    testing::TempFolder folder_;
    Text path_ = folder_ / "settings.ini";
};

TEST_F(IniFileTest, ReadsKeysOfSections) {
    Write(Gbk("; comment\r\nloose=1\r\n[配置]\r\n下载目录 = D:\\游戏 \r\n引擎密钥=\"  42 \"\r\n"
              "[Other]\nKey=lf\n[配置]\n下载目录=second\n") +
          "[\x81\x41]\r\nk=trail\r\n");
    struct Case {
        Text section;
        Text key;
        Text expected;
    };
    for (const Case& c : {
             Case{Gbk("配置"), Gbk("下载目录"), Gbk("D:\\游戏")},  // blanks dropped, first section wins
             Case{Gbk(" 配置 "), Gbk("引擎密钥"), "  42 "},        // quotes removed, inside kept
             Case{"other", "KEY", "lf"},                           // ASCII letters folded, LF lines
             Case{"\x81\x41", "k", "trail"},
             Case{"\x81\x61", "k", "default"},  // a trail byte is never folded as a letter
             Case{Gbk("配置"), "loose", "default"},
             Case{Gbk("配置"), "; comment", "default"},
             Case{"missing", "k", "default"},
         })
        EXPECT_EQ(ReadIniText(path_, c.section, c.key, "default"), c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(ReadIniText(folder_ / "none.ini", "a", "b", "x"), "x");
}

TEST_F(IniFileTest, WritesOnlyTheirOwnEntry) {
    // A new file, then a new section, a new key in the first section, a replaced value.
    ASSERT_TRUE(WriteIniText(path_, Gbk("配置"), Gbk("下载目录"), Gbk("/home/u/下载")));
    EXPECT_EQ(Content(), Gbk("[配置]\r\n下载目录=/home/u/下载\r\n"));
    ASSERT_TRUE(WriteIniText(path_, "other", "a", "1"));
    ASSERT_TRUE(WriteIniText(path_, Gbk("配置"), Gbk("引擎密钥"), "738"));
    ASSERT_TRUE(WriteIniText(path_, Gbk("配置"), Gbk("下载目录"), "/d"));
    EXPECT_EQ(Content(), Gbk("[配置]\r\n下载目录=/d\r\n引擎密钥=738\r\n[other]\r\na=1\r\n"));

    // Line ends and neighbours of a hand-written file are kept.
    Write("[s]\nx = 1 \n\n[t]\ny=2");
    ASSERT_TRUE(WriteIniText(path_, "S", "X", "3"));
    ASSERT_TRUE(WriteIniText(path_, "t", "z", "4"));
    EXPECT_EQ(Content(), "[s]\nX=3\n\n[t]\ny=2\r\nz=4\r\n");
}

TEST_F(IniFileTest, RefusesEntriesThatWouldChangeOthers) {
    Write("[s]\r\nk=1\r\n");
    for (const auto& [section, key, value] :
         std::initializer_list<std::tuple<Text, Text, Text>>{{"s", "k", "2\r\n[s]\r\nk=3"},
                                                             {"s", "k=x", "2"},
                                                             {"s]", "k", "2"},
                                                             {"s\n", "k", "2"},
                                                             {"", "k", "2"},
                                                             {"s", "", "2"}})
        EXPECT_FALSE(WriteIniText(path_, section, key, value)) << section << "/" << key;
    EXPECT_EQ(Content(), "[s]\r\nk=1\r\n");
    EXPECT_FALSE(WriteIniText(folder_ / "no folder/a.ini", "s", "k", "1"));
}

TEST_F(IniFileTest, EveryWriteReportedAsDoneReadsBack) {
    // Keys whose line would read as a comment or a section are refused.
    for (const char* key : {"#k", ";k", "[k", "[k]x", " #k"}) {
        EXPECT_FALSE(WriteIniText(path_, "s", key, "1")) << key;
        EXPECT_EQ(ReadIniText(path_, "s", key, "none"), "none") << key;
    }
    EXPECT_FALSE(WriteIniText(path_, "s\x81", "k", "1"));  // its "]" would be the second byte of a character
    EXPECT_EQ(ReadIniText(path_, "s\x81", "k", "none"), "none");
    const char* values[] = {"plain",  " lead", "trail\t", "\"quoted\"",        "'single'", "\"",
                            "\"half", "a=b",   "",        "\xD6\xD0 \xA1\xA1", "\"\""};
    for (const char* value : values) {
        ASSERT_TRUE(WriteIniText(path_, "s", "k#;[", value)) << value;
        EXPECT_EQ(ReadIniText(path_, "s", "k#;[", "none"), value) << value;
    }
    EXPECT_TRUE(WriteIniText(path_, "s", "k", "plain"));
    EXPECT_NE(Content().find("\nk=plain\r\n"), std::string::npos);  // plain values are written as they are
}

}  // namespace
}  // namespace qinglan::platform
