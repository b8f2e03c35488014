/*
 * Checks the stored text form of CookieJar: the expected texts start with "; " and end each cookie
 * with "; ". A table of cases runs Merge, MergeSetCookie or Remove from a given starting text,
 * then compares the reported change flag, the resulting jar text, and Length against that text's
 * size. Further tests cover reading the text back without the outer separators, lookup by exact
 * name with Get, Copy giving an independent jar, and how stored text is completed.
 */
#include "support/net/cookie_jar.h"

#include <gtest/gtest.h>

namespace qinglan {
namespace {

enum class Op { Merge, MergeSetCookie, Remove };

struct JarCase {
    const char* name;
    const char* start;  // jar text stored first; nullptr for a new jar
    Op op;
    const char* argument;
    // Whether the operation should report that the jar changed.
    bool changed;
    const char* jar;  // jar text afterwards
};

TEST(CookieJar, MergeRemoveAndSetCookieKeepTheJarForm) {
    // An empty value such as "a=" removes that cookie; "deleted" in any letter case is never added
    // but does replace a known cookie. Names match whole and by letter case. A Set-Cookie line
    // keeps only what comes before its first ";" and counts only when a CR or LF ends it. A merge
    // that adds nothing still turns a new jar into "; ", except when the argument is empty.
    const JarCase cases[] = {
        {"merge drops blanks", nullptr, Op::Merge, "a=1; b = 2", true, "; a=1; b=2; "},
        {"merge drops full-width blanks", nullptr, Op::Merge,
         "a=1\xA1\xA1;b=\xA1\xA1"
         "2",
         true, "; a=1; b=2; "},
        {"empty value removes", "; a=1; b=2; ", Op::Merge, "a=", true, "; b=2; "},
        {"empty value of unknown name", "; b=2; ", Op::Merge, "c=", false, "; b=2; "},
        {"new jar still starts", nullptr, Op::Merge, "c=", false, "; "},
        {"empty cookie text", nullptr, Op::Merge, "", false, ""},
        {"deleted not added", "; a=1; ", Op::Merge, "x=deleted; y=DELETED; z=Deleted", false, "; a=1; "},
        {"deleted replaces known", "; x=1; ", Op::Merge, "x=deleted", true, "; x=deleted; "},
        {"replace, trailing piece skipped", "; a=1; b=2; ", Op::Merge, "a=5;", true, "; a=5; b=2; "},
        {"value holding =", nullptr, Op::Merge, "tok=ab==", true, "; tok=ab==; "},
        {"item without = skipped", nullptr, Op::Merge, "flag; k=v", true, "; k=v; "},
        {"name lookup is anchored", "; ab=1; b=2; ", Op::Merge, "b=3", true, "; ab=1; b=3; "},
        {"name lookup is case-sensitive", "; sid=1; ", Op::Merge, "SID=2", true, "; sid=1; SID=2; "},
        // A UTF-8 value must not hide the separator behind it.
        {"utf-8 value", "; u=\xE4\xB8\xAD; v=1; ", Op::Merge, "u=2", true, "; u=2; v=1; "},
        {"set-cookie lines", nullptr, Op::MergeSetCookie,
         "HTTP/1.1 200 OK\r\nSet-Cookie: sid=9; Path=/\r\nset-cookie: lang=en\r\n\r\n", true, "; sid=9; lang=en; "},
        {"set-cookie without CR LF", nullptr, Op::MergeSetCookie, "Set-Cookie: a=1\r\nSet-Cookie: b=2", true,
         "; a=1; "},
        {"set-cookie blanks", nullptr, Op::MergeSetCookie, "Set-Cookie:   q=a b\r\n", true, "; q=a b; "},
        // A line ends at any CR or LF: the next header line never joins the value.
        {"set-cookie ended by LF", nullptr, Op::MergeSetCookie, "Set-Cookie: a=1\nX-Injected: 1\r\n", true, "; a=1; "},
        {"set-cookie ended by CR", nullptr, Op::MergeSetCookie, "Set-Cookie: a=1\rX-Injected: 1\r\n", true, "; a=1; "},
        {"set-cookie lines ended by LF", nullptr, Op::MergeSetCookie, "Set-Cookie: a=1\nSet-Cookie: b=2\n", true,
         "; a=1; b=2; "},
        {"set-cookie with no line end", nullptr, Op::MergeSetCookie, "Set-Cookie: a=1", false, "; "},
        {"merge, line break ends an item", nullptr, Op::Merge, "a=1\r\nX-Injected: 1", true, "; a=1; "},
        {"merge, LF between items", nullptr, Op::Merge, "a=1\nb=2\r", true, "; a=1; b=2; "},
        {"later response replaces", "; sid=9; ", Op::MergeSetCookie,
         "HTTP/1.1 302 Found\r\nSet-Cookie: sid=9\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: sid=10\r\n\r\n", true,
         "; sid=10; "},
        {"set-cookie empty value removes", "; sid=9; a=1; ", Op::MergeSetCookie, "Set-Cookie: sid=; Max-Age=0\r\n",
         true, "; a=1; "},
        {"no set-cookie line", nullptr, Op::MergeSetCookie, "HTTP/1.1 200 OK\r\n\r\n", false, "; "},
        {"empty headers", nullptr, Op::MergeSetCookie, "", false, ""},
        {"remove ignores values", "; sid=9; lang=en; ", Op::Remove, "sid; lang=xx", true, "; "},
        {"remove first of a name", "; a=1; a=2; ", Op::Remove, "a", true, "; a=2; "},
        {"remove unknown", "; a=1; ", Op::Remove, "zz;", false, "; a=1; "},
    };
    for (const auto& c : cases) {
        CookieJar jar;
        // A null start leaves the jar new, so the cases with an empty argument can show that such
        // a jar stays "".
        if (c.start) jar.Text(c.start);
        bool changed = false;
        switch (c.op) {
            case Op::Merge:
                changed = jar.Merge(c.argument);
                break;
            case Op::MergeSetCookie:
                changed = jar.MergeSetCookie(c.argument);
                break;
            case Op::Remove:
                changed = jar.Remove(c.argument);
                break;
        }
        EXPECT_EQ(changed, c.changed) << c.name;
        EXPECT_EQ(jar.JarText(), c.jar) << c.name;
        // Length must equal the stored text's size after every operation.
        EXPECT_EQ(jar.Length(), static_cast<std::int32_t>(jar.JarText().size())) << c.name;
    }
}

TEST(CookieJar, NewJarReadsEmptyAndGetFindsByExactName) {
    CookieJar jar;
    EXPECT_EQ(jar.Text(), "");
    EXPECT_TRUE(jar.IsEmpty());
    EXPECT_EQ(jar.Get("a"), "");

    jar.Merge("sid=9; lang=en");
    EXPECT_FALSE(jar.IsEmpty());
    EXPECT_EQ(jar.Text(), "sid=9; lang=en");
    EXPECT_EQ(jar.Get("sid"), "9");
    // Passing true returns the whole name=value pair instead of the value alone.
    EXPECT_EQ(jar.Get("sid", true), "sid=9");
    EXPECT_EQ(jar.Get("SID"), "");
    // "id" ends the name "sid" but does not match it.
    EXPECT_EQ(jar.Get("id"), "");

    CookieJar copy = jar.Copy();
    // Removing sid from the copy must leave the original's sid in place.
    copy.Merge("sid=");
    EXPECT_EQ(jar.Get("sid"), "9");
    EXPECT_EQ(copy.Text(), "lang=en");
}

TEST(CookieJar, StoredTextIsCompletedAndTheArgumentReturned) {
    const struct {
        const char* given;
        const char* stored;
        const char* read;
    } cases[] = {
        {"a=1", "; a=1; ", "a=1"},
        {"a=1;", "; a=1; ", "a=1"},
        {"a=1 ", "; a=1 ;", "a=1"},
        {"; a=1; ", "; a=1; ", "a=1"},
        {"", "; ", ""},
    };
    for (const auto& c : cases) {
        CookieJar jar;
        const Text given = c.given;
        // Setting the text returns a reference to its own argument, checked by address.
        EXPECT_EQ(&jar.Text(given), &given) << c.given;
        EXPECT_EQ(jar.JarText(), c.stored) << c.given;
        EXPECT_EQ(jar.Length(), static_cast<std::int32_t>(std::string(c.stored).size())) << c.given;
        // Reading drops the outer separators and blanks, so every non-empty form reads as "a=1".
        EXPECT_EQ(jar.Text(), c.read) << c.given;
    }
}

}  // namespace
}  // namespace qinglan
