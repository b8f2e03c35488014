/*
 * Tests the text helpers: URL and percent encoding, CRC-32 as decimal text, a Base64 decoder with
 * its own group rules, and a script-based escape decoder. It also covers UTF-16LE stream text,
 * random fraction text and an event pump that favours input. Most tests run a table of inputs and
 * expected outputs. The Base64 and pump tests also check which queued Qt events get delivered
 * during the call.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <set>
#include <thread>

#include "base/gbk.h"
#include "helpers/byte_values.h"
#include "support/text/base64_decoding.h"
#include "support/text/crc32_text.h"
#include "support/text/random_fraction_text.h"
#include "support/text/unicode_escapes.h"
#include "support/text/url_encoding.h"

namespace qinglan {
namespace {

// Builds a ByteArray from ints so tables can mix characters, zeros and bytes up to 0xFF.
ByteArray Bytes(std::initializer_list<int> values) { return testing::BytesOf(values); }

// keepMarks keeps ' ( ) * yet still encodes '_', '~', '!' and '/'; a space becomes '+'; asUtf8
// converts first, so one character gives three %XX instead of two.
TEST(UrlEncode, KeepsUnreservedBytesAndEncodesTheRest) {
    struct Case {
        Text text;
        bool keepMarks;
        bool asUtf8;
        const char* expected;
    };
    const Case cases[] = {
        {"a b", false, false, "a+b"},
        {"'(x)'", true, false, "'(x)'"},
        {"'(x)'", false, false, "%27%28x%29%27"},
        {"*", true, false, "*"},
        {"*", false, false, "%2A"},
        {"_", true, false, "%5F"},
        {"~", true, false, "%7E"},
        {"!/", true, false, "%21%2F"},
        {"-.AZaz09", false, false, "-.AZaz09"},
        {Gbk("中"), false, false, "%D6%D0"},
        {Gbk("中"), false, true, "%E4%B8%AD"},
        {"", true, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UrlEncode(c.text, c.keepMarks, c.asUtf8), c.expected) << c.text << " " << c.keepMarks;
}

// Zero bytes vanish instead of becoming %00.
TEST(PercentEncode, DropsZeroBytes) { EXPECT_EQ(PercentEncode(Bytes({'a', 0, 0xFF, 0}), false), "a%FF"); }

TEST(Crc32Text, UnsignedDecimalOfTheStandardCrc) {
    const std::pair<Text, const char*> cases[] = {
        {"abc", "891568578"},
        {"a", "3904355907"},  // above 2^31: no sign
        {"", "0"},
        {"123456789", "3421780262"},  // the check value of CRC-32/ISO-HDLC
        {Gbk("中"), "275292850"},     // both GBK bytes count
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(Crc32Text(text), expected) << text;
}

// TextByteAt counts from 1 and gives 0 outside 1..size, so index 2 of a two-byte text is its last
// byte.
TEST(Crc32Text, HelpersAtTheirEdges) {
    EXPECT_EQ(BuildCrc32Table()[1], 0x77073096u);
    EXPECT_EQ(BuildCrc32Table()[255], 0x2D02EF8Du);
    EXPECT_EQ(ShiftRightLogical(0x80000000u, 31), 1u);
    EXPECT_EQ(ShiftRightLogical(0x80000000u, 32), 0x80000000u);  // count modulo 32
    EXPECT_EQ(TextByteAt("\xD6\xD0", 2), 0xD0);
    EXPECT_EQ(TextByteAt("ab", 0), 0);
    EXPECT_EQ(TextByteAt("ab", 3), 0);
}

// Decoding works in groups of four slots. A short tail decodes as a full group padded with zero
// bytes unless trim removes trailing zeros. CRLF and spaces are skipped, and a stop ends the
// current group.
TEST(Base64Decode, GroupRules) {
    struct Case {
        const char* name;
        Text text;
        bool trim;
        ByteArray expected;
    };
    const Case cases[] = {
        {"one pad group", "QQ==", false, Bytes({'A'})},
        {"one = at the end", "QUI=", false, Bytes({'A', 'B'})},
        {"whole group", "QUJD", false, Bytes({'A', 'B', 'C'})},
        {"short tail decodes in full", "QQ", false, Bytes({'A', 0, 0})},
        {"short tail trimmed", "QQ", true, Bytes({'A'})},
        {"CR LF and spaces dropped", "QU\r\nJ D", false, Bytes({'A', 'B', 'C'})},
        {"full-width space dropped", "QUJ" + Gbk("　") + "D", false, Bytes({'A', 'B', 'C'})},
        {"extra group cuts four", "QUJD=", false, Bytes({'A', 'B'})},
        // The "=" of the first group stays as its raw byte (61), the fourth
        // slot is still 0: 65, (16*16 | 61/4) & 255, (61*64) & 255.
        {"= in the middle", "QQ==QUI=", false, Bytes({'A', 15, 64, 'A', 'B'})},
        // The fourth slot of the middle group still holds the "D" (3) of the
        // group before: its third byte is (61*64 | 3) & 255.
        {"slots carry over", "QUJDQQ==QUI=", false, Bytes({'A', 'B', 'C', 'A', 15, 67, 'A', 'B'})},
        {"a stop at the second place cuts the whole group", "QUJDQ=", false, Bytes({'A', 'B', 'C'})},
        {"empty", "", false, {}},
        {"only a stop", "=", false, {}},
        {"all zeros trimmed", "AAAA", true, {}},
        {"lone LF stays and stops the group", "QQ\n=", false, Bytes({'A'})},
    };
    for (const Case& c : cases) EXPECT_EQ(Base64Decode(c.text, c.trim), c.expected) << c.name;
}

// A call queued before decoding has run by the time Base64Decode returns, so the decoder delivers
// pending events as it goes.
TEST(Base64Decode, LetsPendingMessagesRunAfterEveryGroup) {
    int ran = 0;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++ran; }, Qt::QueuedConnection);
    Base64Decode("QUJD");
    EXPECT_EQ(ran, 1);
}

// Leading and inner zeros stay; empty input gives an empty array.
TEST(TrimTrailingZeros, OnlyTheEnd) {
    EXPECT_EQ(TrimTrailingZeros(Bytes({0, 1, 0, 0})), Bytes({0, 1}));
    EXPECT_EQ(TrimTrailingZeros({}), ByteArray());
}

TEST(DecodeUnicodeEscapes, DecodesEscapesAndKeepsLineBreaksAndApostrophes) {
    const std::pair<Text, Text> cases[] = {
        {"\\u4e2d\\u6587", Gbk("中文")},
        {"it's", "it's"},
        {"line one\r\nline two", "line one\r\nline two"},
        {Gbk("a’b"), "a'b"},
        {"a{$}b", "a\r\nb"},
        {"\\/path\\\\x", "/path\\x"},
        {"%41%u4e2d", "A" + Gbk("中")},
        {"{\"data\":\"\\u0041 b\"}", "{\"data\":\"A b\"}"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(DecodeUnicodeEscapes(text), expected) << text;
}

TEST(DecodeUnicodeEscapes, ALoneCrAtTheStartIsDropped) { EXPECT_EQ(DecodeUnicodeEscapes("\r\\u0041"), "A"); }

TEST(DecodeUnicodeEscapes, TextTheScriptCannotReadComesBackAsStreamText) {
    // A lone LF ends the script's string literal: the script fails and the
    // prepared bytes are read as UTF-16LE units instead ("a\n" is U+0A61).
    EXPECT_EQ(DecodeUnicodeEscapes("a\n"), StreamBytesToText(TextToBytes("a\n")));
    EXPECT_FALSE(DecodeUnicodeEscapes("a\n").empty());
}

// Byte pairs are low byte first: {0x2D, 0x4E} is the unit U+4E2D, and {'A', 0} is the single unit
// 'A'.
TEST(StreamBytesToText, ReadsUtf16LittleEndian) {
    EXPECT_EQ(StreamBytesToText(Bytes({0x2D, 0x4E, 0x87, 0x65})), Gbk("中文"));
    EXPECT_EQ(StreamBytesToText(Bytes({'A', 0})), "A");
    EXPECT_EQ(StreamBytesToText({}), "");
}

// Twenty draws need only more than 15 distinct values, so a rare repeat does not fail the test.
TEST(JScriptRandomText, SeventeenCharactersOfAFraction) {
    std::set<Text> seen;
    for (int i = 0; i < 20; ++i) {
        const Text text = JScriptRandomText();
        ASSERT_EQ(text.size(), 17u) << text;
        EXPECT_EQ(text.substr(0, 2), "0.") << text;
        EXPECT_EQ(text.find_first_not_of("0123456789", 2), Text::npos) << text;
        seen.insert(text);
    }
    EXPECT_GT(seen.size(), 15u);
}

// A timer that is due when the pump runs.
class DueTimer {
public:
    // A 1 ms single-shot timer plus a 20 ms sleep makes the timeout due before the pump runs;
    // fired records whether the pump delivered it.
    DueTimer() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fired = true; });
        timer_.start(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    bool fired = false;

private:
    QTimer timer_;
};

// Counts key presses delivered to it.
class KeyTarget : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// With no input queued the due timer stays pending; once a key event is queued, one pump delivers
// the key and the timer too.
TEST(PumpInputEvents, TimersWaitUnlessInputIsWaiting) {
    {
        DueTimer due;
        PumpInputEvents();
        EXPECT_FALSE(due.fired);
    }
    {
        KeyTarget target;
        DueTimer due;
        QCoreApplication::postEvent(&target, new QKeyEvent(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a"));
        PumpInputEvents();
        EXPECT_EQ(target.keys, 1);
        EXPECT_TRUE(due.fired);
    }
}

}  // namespace
}  // namespace qinglan
