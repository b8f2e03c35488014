/*
 * Exercises ScriptControl, which runs nothing until it is given a language, and which then
 * evaluates JavaScript through Eval, Run, AddCode and ExecuteStatement. Results come back as a
 * ScriptValue that can be read as text, number or truth, and every failure yields the empty value.
 * The tests also check that GBK text crosses into and out of the engine, that two controls share
 * no globals, and that runaway memory use fails. A call that exceeds the time limit leaves the
 * control spent for good.
 */
#include "platform/script/script_control.h"

#include <gtest/gtest.h>

#include "base/gbk.h"
#include "helpers/script_time_limit.h"

namespace qinglan::platform {
namespace {

// EXPECT is used rather than ASSERT because ASSERT only works in functions that return void.
std::unique_ptr<ScriptControl> JavaScript() {
    auto control = ScriptControl::Create();
    EXPECT_TRUE(control);
    EXPECT_TRUE(control->SetLanguage("JavaScript"));
    return control;
}

TEST(ScriptControl, NothingRunsWithoutALanguage) {
    auto control = ScriptControl::Create();
    ASSERT_TRUE(control);
    // Before SetLanguage, AddCode fails and Eval gives the empty value, which reads as 0.
    EXPECT_FALSE(control->AddCode("var a = 1"));
    EXPECT_EQ(control->Eval("1 + 1").AsNumber(), 0);
    // VBScript is refused and leaves Language empty, while "jscript" in lower case is accepted and
    // makes Eval work.
    EXPECT_FALSE(control->SetLanguage("VBScript"));
    EXPECT_EQ(control->Language(), "");
    EXPECT_TRUE(control->SetLanguage("jscript"));
    EXPECT_EQ(control->Eval("1 + 1").AsNumber(), 2);
}

TEST(ScriptControl, ReadsResultsAsTextNumberAndTruth) {
    auto js = JavaScript();
    ASSERT_TRUE(js->AddCode("function twice(s) { return s + s; } var counter = 41;"));
    EXPECT_EQ(js->Run("twice", {"ab"}).AsText(), "abab");
    EXPECT_EQ(js->Eval("++counter").AsNumber(), 42);  // AddCode declared a global
    EXPECT_TRUE(js->ExecuteStatement("counter = 0"));
    EXPECT_EQ(js->Eval("counter").AsText(), "0");

    struct Case {
        const char* expression;
        Text text;
        double number;
        bool truth;
    };
    // Each row gives an expression and how its value reads in all three forms. Text follows
    // JavaScript's own number printing, so 1e21 prints as 1e+21. A string's numeric prefix is read
    // as its number, so '12.5kb' gives 12.5. null and undefined read as empty text. An object is
    // true but has neither text nor number.
    const Case cases[] = {
        {"0.1 + 0.2", "0.30000000000000004", 0.30000000000000004, true},
        {"1e21", "1e+21", 1e21, true},
        {"'12.5kb'", "12.5kb", 12.5, true},
        {"''", "", 0, false},
        {"true", "true", 1, true},
        {"null", "", 0, false},
        {"undefined", "", 0, false},
        {"({a: 1})", "", 0, true},
        {"throw new Error('x')", "", 0, false},  // failures give the empty value
        {"syntax error here", "", 0, false},
        {"nosuchname", "", 0, false},
    };
    for (const Case& c : cases) {
        const ScriptValue value = js->Eval(c.expression);
        EXPECT_EQ(value.AsText(), c.text) << c.expression;
        EXPECT_EQ(value.AsNumber(), c.number) << c.expression;
        EXPECT_EQ(value.AsTruth(), c.truth) << c.expression;
    }
    // A statement that throws, or code that does not parse, reports false rather than an error
    // value.
    EXPECT_FALSE(js->ExecuteStatement("throw 1"));
    EXPECT_FALSE(js->AddCode("function ("));
    // Run on a missing name, or on a global that is not a function, gives the empty value.
    EXPECT_EQ(js->Run("nosuchfunction").AsText(), "");
    EXPECT_EQ(js->Run("counter").AsText(), "");  // not callable
}

TEST(ScriptControl, TextsCrossAsGbk) {
    auto js = JavaScript();
    // Script text goes in as GBK and text comes out as GBK. A length of 5 shows the engine counts
    // the five characters, not GBK bytes.
    EXPECT_EQ(js->Eval(Gbk("'青岚' + '下载器'")).AsText(), Gbk("青岚下载器"));
    EXPECT_EQ(js->Eval(Gbk("'青岚下载器'.length")).AsNumber(), 5);
    // A character built from a surrogate pair comes out whole.
    EXPECT_EQ(js->Eval("'\\ud83d\\ude00'").AsText(), Utf8ToGbk("\xF0\x9F\x98\x80"));
    EXPECT_EQ(js->Eval("'\\u4e2d'").AsText(), Gbk("中"));
}

TEST(ScriptControl, EnginesAreSeparateAndBounded) {
    auto first = JavaScript();
    auto second = JavaScript();
    // A global declared in one control cannot be seen from the other, so each control keeps its
    // own engine state.
    first->AddCode("var shared = 1");
    EXPECT_EQ(second->Eval("typeof shared").AsText(), "undefined");
    // A script that wants ever more memory fails instead of taking it all.
    EXPECT_FALSE(first->ExecuteStatement("var s = 'x'; for (;;) s = s + s"));
    // Unlike the time limit, the memory failure leaves the control usable: s can be cleared and
    // the earlier global still reads.
    EXPECT_TRUE(first->ExecuteStatement("s = null"));
    EXPECT_EQ(first->Eval("shared + 1").AsNumber(), 2);
}

TEST(ScriptControl, ACallThatRunsTooLongFailsAndSpendsTheControl) {
    // Held for the whole test, so each endless script below runs into the limit it sets.
    ShortScriptTimeLimit limit;
    const char* endless[] = {
        "for (;;) {}",
        // The error cannot be caught for good: every catch and finally fails in turn.
        "for (;;) { try { for (;;) {} } catch (e) {} finally { for (;;) {} } }",
        "function f(n) { return f(n + 1); } f(0)",  // a tail call that never ends
        "var o = { toString: function () { for (;;) {} } }; String(o)",
        "var g = {}; Object.defineProperty(g, 'x', { get: function () { for (;;) {} } }); g.x",
        // The matcher, which runs outside the engine's instruction loop, is bounded too.
        "/(a+)+b/.test('aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa')",
    };
    // Each script gets a fresh control, because a control that hit the limit is spent and cannot
    // be reused.
    for (const char* script : endless) {
        auto js = JavaScript();
        ASSERT_TRUE(js->AddCode("var before = 1"));
        EXPECT_FALSE(js->Spent());
        EXPECT_FALSE(js->ExecuteStatement(script)) << script;
        EXPECT_TRUE(js->Spent()) << script;
        // Spent: nothing runs any more, and nothing waits for the limit again.
        EXPECT_EQ(js->Eval("before").GetKind(), ScriptValue::Kind::Empty) << script;
        EXPECT_FALSE(js->AddCode("var after = 1")) << script;
    }

    // Run and Eval spend the control in the same way ExecuteStatement does when a call never ends.
    auto js = JavaScript();
    ASSERT_TRUE(js->AddCode("function spin() { for (;;) {} }"));
    EXPECT_EQ(js->Run("spin").GetKind(), ScriptValue::Kind::Empty);
    EXPECT_TRUE(js->Spent());
    auto evaluated = JavaScript();
    EXPECT_EQ(evaluated->Eval("(function () { for (;;) {} })()").GetKind(), ScriptValue::Kind::Empty);
    EXPECT_TRUE(evaluated->Spent());
}

TEST(ScriptControl, TheEnginesOwnObjectIsOutOfReach) {
    auto js = JavaScript();
    // The engine's built-in global object is hidden both as a bare name and as a property of the
    // global object.
    EXPECT_EQ(js->Eval("typeof Duktape").AsText(), "undefined");
    EXPECT_EQ(js->Eval("typeof this.Duktape").AsText(), "undefined");
    // Through the global object's getter as well as through a name.
    ASSERT_TRUE(js->AddCode("Object.defineProperty(this, 'spinner', { get: function () { throw 1; } })"));
    // Run looks the name up on the global object, so the throwing getter must end in the empty
    // value rather than escape. The control stays usable afterwards, as 1 + 1 shows.
    EXPECT_EQ(js->Run("spinner").GetKind(), ScriptValue::Kind::Empty);
    EXPECT_EQ(js->Eval("1 + 1").AsNumber(), 2);
}

}  // namespace
}  // namespace qinglan::platform
