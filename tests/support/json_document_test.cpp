/*
 * Tests JsonDocument and JsonDocumentEx, which keep a reply in a script engine and read and write
 * it by path. ResolvePath rewrites a path into an expression below the root name da. GetText,
 * TypeOf, Count and MemberNames read through that path, while Set, Push, Insert and SetElement
 * write values back as script literals or parsed JSON. Further cases check that parsing evaluates
 * the text as script yet finds no host objects, that endless replies read as failed parses, that
 * copies share one engine until one parses, and how the two classes differ on merges and member
 * order.
 */
#include "support/json/json_document.h"

#include <gtest/gtest.h>

#include "base/gbk.h"
#include "helpers/script_time_limit.h"
#include "support/json/json_document_ex.h"

namespace qinglan {
namespace {

// A reply as the download engine and the providers send them: a Windows path
// with doubled backslashes, a member named by a reserved word, a member "da".
constexpr char kReply[] = R"({"result":{"gid":"2089b05ecca3d829","status":"active","totalLength":"1024",
"files":[{"path":"C:\\Downloads\\a.zip"}],"num":1.5,"big":1e21,"small":0.0000001,"t":true,
"arr":[1,2,3],"nul":null},"var":{"chainFileInfo":{"shareId":"abc"}},"data":{"list":"x"},"da":"inner"})";

// GetText converts the value as script does: 1e21 prints as 1e+21, arrays join with commas,
// objects read "[object Object]", and null or missing members give empty text; asJson stringifies
// instead.
TEST(JsonDocument, ReadsMembersByPath) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(kReply));
    struct Case {
        const char* path;
        bool asJson;
        Text expected;
    };
    const Case cases[] = {
        {"result.status", false, "active"},
        {"result.files[0].path", false, "C:\\Downloads\\a.zip"},
        {"['var'].chainFileInfo.shareId", false, "abc"},
        {"da.result.gid", false, "2089b05ecca3d829"},  // already an expression
        {"data.list", false, "x"},                     // begins with "da", resolves below the value
        {"", false, "[object Object]"},
        {"da", false, "[object Object]"},
        {"da.missing", false, ""},  // becomes da.da.missing
        {"result.num", false, "1.5"},
        {"result.big", false, "1e+21"},
        {"result.small", false, "1e-7"},
        {"result.t", false, "true"},
        {"result.arr", false, "1,2,3"},
        {"result.nul", false, ""},
        {"result.missing", false, ""},
        {"nothing.below", false, ""},
        {"result.arr", true, "[1,2,3]"},
        {"result.files[0]", true, R"({"path":"C:\\Downloads\\a.zip"})"},
        {"result.missing", true, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(doc.GetText(c.path, c.asJson), c.expected) << c.path;

    struct Resolve {
        const char* path;
        Text expression;
        bool exists;
    };
    // ResolvePath rewrites the path in place and reports whether a value exists there, with null
    // counting as missing; a bracketed path joins with no dot, as in da['var'].chainFileInfo.
    const Resolve resolves[] = {
        {"", "da", true},
        {"da", "da", true},
        {"result.files[0].path", "da.result.files[0].path", true},
        {"['var'].chainFileInfo", "da['var'].chainFileInfo", true},
        {"data.list", "da.data.list", true},
        {"da.missing", "da.da.missing", false},
        {"result.nul", "da.result.nul", false},
        {"no.parent", "da.no.parent", false},
    };
    for (const Resolve& r : resolves) {
        Text path = r.path;
        EXPECT_EQ(doc.ResolvePath(path), r.exists) << r.path;
        EXPECT_EQ(path, r.expression);
    }
    // Clear leaves an empty object, so old paths read empty and the text is {}.
    doc.Clear();
    EXPECT_EQ(doc.GetText("result.status"), "");
    EXPECT_EQ(doc.ToJsonText(), "{}");
}

// TypeOf gives kJsonNull for a missing member, kJsonOther when even the parent is missing or for a
// Date, and kJsonObject for the root path.
TEST(JsonDocument, TypeCodesCountsAndNames) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"s":"x","n":1,"b":false,"o":{"k":1,"l":2},"a":[1,2,3],"z":null,"d":new Date(0)})"));
    const std::pair<const char*, JsonType> types[] = {
        {"s", kJsonString}, {"n", kJsonNumber},  {"b", kJsonBoolean},    {"o", kJsonObject}, {"a", kJsonArray},
        {"z", kJsonNull},   {"gone", kJsonNull}, {"gone.x", kJsonOther}, {"d", kJsonOther},  {"", kJsonObject},
    };
    for (const auto& [path, type] : types) EXPECT_EQ(doc.TypeOf(path), type) << path;

    // Count counts array elements only; an object gives 0.
    EXPECT_EQ(doc.Count("a"), 3);
    EXPECT_EQ(doc.Count("o"), 0);
    EXPECT_EQ(doc.Count("gone.x"), 0);
    std::vector<Text> names{"stale"};
    EXPECT_EQ(doc.MemberNames(&names, "o"), 2);  // the engine's own added members are functions and skipped
    EXPECT_EQ(names, (std::vector<Text>{"k", "l"}));
    // MemberNames clears the vector first, so a result of 0 leaves it empty rather than stale.
    EXPECT_EQ(doc.MemberNames(&names, "a"), 0);
    EXPECT_TRUE(names.empty());
    // Without a vector only the count comes back: the seven top-level members.
    EXPECT_EQ(doc.MemberNames(nullptr), 7);
    doc.Parse(R"({"":1})");
    // A member with an empty name is not listed.
    EXPECT_EQ(doc.MemberNames(&names), 0);
}

// Indexes start at 0. GetElementText gives empty for -1, but RemoveElement takes -1 as the last
// element and drops 30. SetElement at index 5 grows the array to six elements.
TEST(JsonDocument, ElementsAndNumbers) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(R"({"a":[10,"x",30],"size":"2048"})"));
    EXPECT_EQ(doc.GetElementText(0, "a"), "");  // a number element is no text
    EXPECT_EQ(doc.GetElementText(0, "a", true), "10");
    EXPECT_EQ(doc.GetElementText(1, "a"), "x");
    EXPECT_EQ(doc.GetElementText(-1, "a"), "");
    EXPECT_EQ(doc.GetElementObject(2, "a").GetNumber(), 30);
    EXPECT_TRUE(doc.RemoveElement(-1, "a"));
    EXPECT_EQ(doc.Stringify("a"), R"([10,"x"])");
    EXPECT_TRUE(doc.SetElement(5, "a", "{\"k\":1}", true));
    EXPECT_EQ(doc.Count("a"), 6);
    EXPECT_EQ(doc.GetNumber("size"), 2048);  // a text reads as its leading number

    struct Case {
        double number;
        Text stored;
        double readBack;
    };
    // SetNumber rounds as the cases show, so 0.1 + 0.2, not exactly 0.3 as a double, is stored as
    // the text 0.3 and read back as 0.3.
    const Case cases[] = {
        {1.5, "1.5", 1.5},
        {1234567890123, "1234567890123", 1234567890123},
        {12345678901234, "12345678901230", 12345678901230},  // 13 significant digits
        {-0.000125, "-0.000125", -0.000125},
        {0.1 + 0.2, "0.3", 0.3},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(doc.SetNumber("n", c.number));
        EXPECT_EQ(doc.GetText("n"), c.stored) << c.number;
        EXPECT_EQ(doc.GetNumber("n"), c.readBack) << c.number;
    }
}

TEST(JsonDocument, TextsKeepBackslashesQuotesAndLineEnds) {
    JsonDocument doc;
    const Text value = "C:\\new\\it's \"quoted\"\r\nend";
    // A plain Set stores the text as a string, and GetText returns the same bytes.
    ASSERT_TRUE(doc.Set("v", value));
    EXPECT_EQ(doc.GetText("v"), value);
    // JSON escapes the quotes and line ends, but a stored backslash comes out single.
    EXPECT_EQ(doc.Stringify("v"), R"("C:\new\it's \"quoted\"\r\nend")");
    EXPECT_EQ(doc.ToJsonText(), R"({"v":"C:\new\it's \"quoted\"\r\nend"})");

    // With the JSON flag, "{}" makes "o" an empty object before "o.p" is set on it.
    doc.Set("o", "{}", true);
    doc.Set("o.p", "C:\\new");
    // The new document parses that JSON text, so \n is read as a line end.
    EXPECT_EQ(doc.GetObject("o").GetText("p"), "C:\new");

    // Push and SetElement put the value in apostrophes as it is.
    EXPECT_FALSE(doc.Push("it's", "list"));
    // The failed Push created nothing: "list" is still missing.
    EXPECT_EQ(doc.TypeOf("list"), kJsonNull);
    EXPECT_TRUE(doc.Push("plain", "list"));
    EXPECT_TRUE(doc.Push("\\u4e2d", "list"));  // read by the engine as an escape
    EXPECT_TRUE(doc.Push("{\"k\":[1]}", "list", true));
    EXPECT_EQ(doc.Stringify("list"), Gbk(R"(["plain","中",{"k":[1]}])"));
    EXPECT_FALSE(doc.SetElement(0, "list", "it's"));
    EXPECT_EQ(doc.GetElementText(0, "list"), "plain");
    EXPECT_TRUE(doc.Push("x", "v"));  // not an array: replaced by one
    EXPECT_EQ(doc.Stringify("v"), R"(["x"])");
    EXPECT_TRUE(doc.Remove("v"));
    EXPECT_EQ(doc.TypeOf("v"), kJsonNull);
    // Assign evaluates its text as script and stores the result, here 2.
    EXPECT_TRUE(doc.Assign("e", "[1, 2].length"));
    EXPECT_EQ(doc.GetNumber("e"), 2);
}

// Non-ASCII names and values survive the trip into script and back, and a bracketed name and a
// bare one reach the same member.
TEST(JsonDocument, ChineseTextInAndOut) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse(Gbk(R"({"名称":"青岚下载器","list":["中文"]})")));
    EXPECT_EQ(doc.GetText(Gbk("['名称']")), Gbk("青岚下载器"));
    EXPECT_EQ(doc.GetText(Gbk("名称")), Gbk("青岚下载器"));
    EXPECT_EQ(doc.GetElementText(0, "list"), Gbk("中文"));
    std::vector<Text> names;
    doc.MemberNames(&names);
    EXPECT_EQ(names, (std::vector<Text>{Gbk("名称"), "list"}));
    // The trail byte of this character is a backslash byte; it must not be escaped.
    const Text tricky = Gbk("癨\\d:癨'");
    ASSERT_TRUE(doc.Set("t", tricky));
    EXPECT_EQ(doc.GetText("t"), tricky);
    EXPECT_EQ(doc.Stringify(Gbk("名称")), Gbk(R"("青岚下载器")"));
    // A missing member gives empty text even as JSON.
    EXPECT_EQ(doc.GetText("u", true), "");
    ASSERT_TRUE(doc.Parse(R"({"u":"\u4e0b\u8f7d"})"));
    EXPECT_EQ(doc.GetText("u"), Gbk("下载"));
}

// Each bad text fails and leaves the document empty: the earlier member is gone, the root reads
// null and counts are 0. A quoted bare word fails because the string is evaluated again and names
// nothing.
TEST(JsonDocument, FailedParseGivesEmptyResults) {
    const char* bad[] = {"", "{\"a\":", "not valid script {", "\"nosuchword\"", "null", "undefined"};
    for (const char* text : bad) {
        JsonDocument doc;
        doc.Set("left", "over");
        EXPECT_FALSE(doc.Parse(text)) << text;
        EXPECT_EQ(doc.GetText("left"), "") << text;  // the previous value is gone
        EXPECT_EQ(doc.GetText(""), "") << text;
        EXPECT_EQ(doc.TypeOf(""), kJsonNull) << text;
        EXPECT_EQ(doc.Count(""), 0) << text;
        EXPECT_EQ(doc.MemberNames(), 0) << text;
    }
    JsonDocument doc;
    EXPECT_TRUE(doc.Parse("\"1+2\""));  // a string literal is evaluated once more
    EXPECT_EQ(doc.GetNumber(""), 3);
    EXPECT_TRUE(doc.Parse(R"({"a":1})"));
    // GetObject of a missing member gives a document whose root is null and reads empty.
    JsonDocument missing = doc.GetObject("b");
    EXPECT_EQ(missing.TypeOf(""), kJsonNull);
    EXPECT_EQ(missing.GetText(""), "");
}

// Each listed host name reads "undefined" in the engine, so calls through them throw and Parse
// fails, after which the same document still parses.
TEST(JsonDocument, ParsedTextReachesNothingOutside) {
    JsonDocument doc;
    ASSERT_TRUE(
        doc.Parse("[typeof require, typeof print, typeof process, typeof alert, typeof ActiveXObject, "
                  "typeof WScript, typeof load, typeof readFile, typeof XMLHttpRequest, typeof fetch, "
                  "typeof Duktape, typeof os, typeof std]"));
    EXPECT_EQ(doc.GetText(),
              "undefined,undefined,undefined,undefined,undefined,undefined,undefined,"
              "undefined,undefined,undefined,undefined,undefined,undefined");
    const char* attempts[] = {
        "require('fs').readFileSync('/etc/passwd')",
        "new ActiveXObject('Scripting.FileSystemObject')",
        // Statements slipped in after the value run, but find nothing to call either.
        "1); da = (function () { try { return require('child_process'); } catch (e) { return null; } })()",
    };
    for (const char* text : attempts) {
        EXPECT_FALSE(doc.Parse(text)) << text;
        EXPECT_EQ(doc.GetText(""), "") << text;
    }
    EXPECT_TRUE(doc.Parse(R"({"still":"usable"})"));
    EXPECT_EQ(doc.GetText("still"), "usable");
}

// Replies that never finish while parsing, by a loop or endless recursion, fail Parse and leave
// the document empty.
TEST(JsonDocument, AReplyThatRunsTooLongReadsAsOneThatDoesNotParse) {
    ShortScriptTimeLimit limit;
    const char* parses[] = {
        "0); for (;;) {} (0",
        "(function () { for (;;) {} })()",
        "[function f(n) { return f(n + 1); }(0)]",
    };
    for (const char* reply : parses) {
        JsonDocument doc;
        EXPECT_FALSE(doc.Parse(reply)) << reply;
        EXPECT_EQ(doc.GetText(""), "") << reply;
        // The next parse starts afresh.
        EXPECT_TRUE(doc.Parse(R"({"result":{"status":"active"}})")) << reply;
        EXPECT_EQ(doc.GetText("result.status"), "active") << reply;
    }
    const char* reads[] = {
        R"(({ get result() { for (;;) {} }, other: "x" }))",
        R"(({ result: { status: { toString: function () { for (;;) {} } } }, other: "x" }))",
    };
    // These replies parse, but reading a member runs a getter or toString that never ends. The
    // read gives empty, and the spent document then reads empty throughout.
    for (const char* reply : reads) {
        JsonDocument doc;
        doc.Parse(reply);
        EXPECT_EQ(doc.GetText("result.status"), "") << reply;
        EXPECT_EQ(doc.GetText("other"), "") << reply;  // spent: the whole reply reads as empty
        EXPECT_EQ(doc.Count("other"), 0) << reply;
    }
}

TEST(JsonDocument, AReplyCannotLeaveWorkForTheEngineItsRelease) {
    // A finalizer would run when the document's engine is released.
    JsonDocument doc;
    // The reply must fail to parse, and the next Parse on the same document still succeeds.
    EXPECT_FALSE(
        doc.Parse("(function () { var o = {}; Duktape.fin(o, function () { for (;;) {} }); "
                  "return { o: o }; })()"));
    EXPECT_TRUE(doc.Parse(R"({"a":1})"));
}

// JsonDocumentEx keeps the order of the text even for names like "2" and "10", which script
// objects would list first as array indexes, so ToJsonText reproduces the text exactly.
TEST(JsonDocument, MembersAreListedInTheOrderOfTheText) {
    const char* text = R"({"b":1,"2":2,"a":"x","10":{"z":1,"0":2},"-1":3,"1.5":4})";
    JsonDocumentEx doc;
    ASSERT_TRUE(doc.Parse(text));
    std::vector<Text> names;
    EXPECT_EQ(doc.MemberNames(&names), 6);
    EXPECT_EQ(names, (std::vector<Text>{"b", "2", "a", "10", "-1", "1.5"}));
    EXPECT_EQ(doc.ToJsonText(), text);
    std::vector<Text> values;
    // Recursive AllValues gives seven: the six members, with the object "10" expanded into its two
    // values.
    EXPECT_EQ(doc.AllValues(&values, "", true), 7);
    EXPECT_EQ(values, (std::vector<Text>{"1", "2", "x", "1", "2", "3", "4"}));
    // A JSON Set merges members in the order of its text, too.
    doc.Set("['10']", R"({"5":5,"y":6})", true);
    EXPECT_EQ(doc.Stringify("['10']"), R"({"z":1,"0":2,"5":5,"y":6})");
    // Arrays keep their index order.
    ASSERT_TRUE(doc.Parse(R"([3,2,1])"));
    EXPECT_EQ(doc.ToJsonText(), "[3,2,1]");
}

// A length of 4294967295 does not fit an int, so Count gives 2147483647 rather than a wrapped
// negative value.
TEST(JsonDocument, ACountBeyondTheIntegerRangeIsItsLargestValue) {
    JsonDocument doc;
    ASSERT_TRUE(doc.Parse("(function () { var a = []; a.length = 4294967295; return { a: a, b: [1] }; })()"));
    EXPECT_EQ(doc.Count("a"), 2147483647);
    EXPECT_EQ(doc.Count("b"), 1);
}

TEST(JsonDocument, CopiesShareOneEngineUntilTheyParse) {
    JsonDocument first;
    // Copy shares the engine, so a Set through the copy is visible in the original.
    JsonDocument second = first.Copy();
    EXPECT_EQ(first.ScriptObject(), second.ScriptObject());
    second.Set("x", "1");
    EXPECT_EQ(first.GetText("x"), "1");
    // Parse gives first a new engine; second keeps the old one with x, and neither sees the
    // other's member.
    first.Parse(R"({"y":2})");
    EXPECT_NE(first.ScriptObject(), second.ScriptObject());
    EXPECT_EQ(second.GetText("x"), "1");
    EXPECT_EQ(second.GetText("y"), "");
    EXPECT_EQ(first.GetText("x"), "");

    // A parse always starts clean, even when only a copy used the engine.
    JsonDocument third;
    {
        JsonDocument copy = third;
        // Assign evaluates "leaked = 7" in the shared engine, making a global; third's Parse must
        // start a fresh engine, so "leaked" names nothing and fails.
        copy.Assign("a", "leaked = 7");
    }
    EXPECT_FALSE(third.Parse("leaked"));
}

// JsonDocument appends to arrays and keeps plain members on a JSON Set;
// JsonDocumentEx merges only into objects and replaces everything else.
TEST(JsonDocument, JsonSetMergesPerClass) {
    const char* start = R"({"arr":[0],"n":1,"s":"x","o":{"a":1,"k":"old"}})";
    struct Case {
        const char* path;
        const char* value;
        Text plain;     // JsonDocument
        Text extended;  // JsonDocumentEx
    };
    // Both classes get the same JSON Set on the same start text, so each row compares them on one
    // input.
    const Case cases[] = {
        {"arr", "[1]", "[0,1]", "[1]"},
        {"n", "5", "1", "5"},
        {"s", "[2]", R"("x")", "[2]"},
        {"o", R"({"k":"new","b":{"c":2}})", R"({"a":1,"k":"new","b":{"c":2}})", R"({"a":1,"k":"new","b":{"c":2}})"},
        {"o", "", R"({"a":1,"k":"old"})", R"({"a":1,"k":"old"})"},
        {"fresh", R"({"q":1})", R"({"q":1})", R"({"q":1})"},
        {"fresh", "", "", ""},  // eval() gives undefined: still missing
    };
    for (const Case& c : cases) {
        JsonDocument plain;
        JsonDocumentEx extended;
        plain.Parse(start);
        extended.Parse(start);
        plain.Set(c.path, c.value, true);
        extended.Set(c.path, c.value, true);
        EXPECT_EQ(plain.Stringify(c.path), c.plain) << c.path << " " << c.value;
        EXPECT_EQ(extended.Stringify(c.path), c.extended) << c.path << " " << c.value;
    }
    // A merge onto a number member fails there; what it merged before stays.
    JsonDocument doc;
    doc.Parse(start);
    // "k" is merged before "a" reaches the number target and fails, so the Set returns false with
    // "k" changed.
    EXPECT_FALSE(doc.Set("o", R"({"k":"first","a":2})", true));
    EXPECT_EQ(doc.Stringify("o"), R"({"a":1,"k":"first"})");
}

// The literal flag keeps a string literal as its text; without it the string is evaluated again,
// so "1+2" becomes 3. HasPath tests existence like ResolvePath, with null counting as missing. A
// GetObject part resolves paths below its own root.
TEST(JsonDocumentEx, LiteralParseAndPathTest) {
    JsonDocumentEx doc;
    EXPECT_TRUE(doc.Parse("\"1+2\"", true));
    EXPECT_EQ(doc.GetText(), "1+2");
    EXPECT_TRUE(doc.Parse("\"1+2\""));
    EXPECT_EQ(doc.GetText(), "3");
    EXPECT_FALSE(doc.Parse("{\"a\":", true));
    EXPECT_EQ(doc.TypeOf(), kJsonNull);

    ASSERT_TRUE(doc.Parse(R"({"var":{"chainFileInfo":{"shareId":"s1","cloudpFile":{"fileName":"f.zip"}}},"z":null})"));
    EXPECT_EQ(doc.GetText("['var'].chainFileInfo.cloudpFile.fileName"), "f.zip");
    const Text missing = "no.parent";
    EXPECT_FALSE(doc.HasPath(missing));
    EXPECT_EQ(missing, "no.parent");
    EXPECT_TRUE(doc.HasPath("['var'].chainFileInfo.shareId"));
    EXPECT_FALSE(doc.HasPath("z"));
    const JsonDocumentEx part = doc.GetObject("['var'].chainFileInfo");
    EXPECT_EQ(part.GetText("shareId"), "s1");
    EXPECT_TRUE(part.HasPath("cloudpFile.fileName"));
}

// The fourth argument puts the value first; otherwise it goes last. A non-array target becomes an
// array, the third argument parses the value as JSON, and an apostrophe fails as with Push.
TEST(JsonDocumentEx, InsertAtEitherEnd) {
    JsonDocumentEx doc;
    doc.Set("list", "text");
    EXPECT_TRUE(doc.Insert("b", "list", false, true));  // not an array: made one
    EXPECT_TRUE(doc.Insert("a", "list", false, true));
    EXPECT_TRUE(doc.Insert("c", "list"));
    EXPECT_TRUE(doc.Insert("[1]", "list", true));
    EXPECT_EQ(doc.Stringify("list"), R"(["a","b","c",[1]])");
    EXPECT_FALSE(doc.Insert("it's", "list", false, true));
    EXPECT_EQ(doc.Count("list"), 4);
}

// AllValues returns leaf values as text, skipping null and, unless recursive, objects; recursion
// also enters nested arrays. It clears the vector first. A value holding the separator text comes
// back as two values, and a plain value or a missing path gives none.
TEST(JsonDocumentEx, AllValues) {
    const Text separator = Gbk("[2020年7月20日20时0分0秒]");
    struct Case {
        Text json;
        const char* path;
        bool recursive;
        std::vector<Text> values;
    };
    const Case cases[] = {
        {R"({"t":"text","n":1.5,"b":true,"z":null,"o":{"p":"q"}})", "", false, {"text", "1.5", "true"}},
        {R"({"t":"a","o":{"x":"b","y":"c"}})", "", true, {"a", "b", "c"}},
        {R"({"list":[["x"],"y",2]})", "list", true, {"x", "y", "2"}},
        {R"({"a":"x","b":""})", "", false, {"x"}},  // a trailing empty value is dropped
        {R"({"a":"","b":"x"})", "", false, {"", "x"}},
        {R"({"a":"l)" + separator + R"(r"})", "", false, {"l", "r"}},
        {Gbk(R"({"a":"中文","b":"下载"})"), "", false, {Gbk("中文"), Gbk("下载")}},
        {R"({"s":"text"})", "s", true, {}},
        {R"({"s":"text"})", "missing", true, {}},
    };
    for (const Case& c : cases) {
        JsonDocumentEx doc;
        ASSERT_TRUE(doc.Parse(c.json)) << c.json;
        std::vector<Text> values{"stale"};
        EXPECT_EQ(doc.AllValues(&values, c.path, c.recursive), static_cast<int>(c.values.size())) << c.json;
        EXPECT_EQ(values, c.values) << c.json;
    }
}

}  // namespace
}  // namespace qinglan
