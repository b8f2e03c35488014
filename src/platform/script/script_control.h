// A script control: one private JavaScript engine that the program hands
// script texts to and reads results back from.
//
// Texts cross in both directions as GBK texts; the engine itself works in
// UTF-8. A call that fails (no language set, a syntax error, a thrown error,
// an exhausted memory budget) gives the empty text, 0 or false and shows
// nothing. The engine is a bare language: it holds no object that reaches
// files, processes or the network, nor the engine's own internals (no
// `Duktape` object, no finalizers), so whatever text is evaluated in it can
// compute but cannot touch the system.
//
// Every call is bounded in memory (kMemoryLimit for the engine) and in time:
// a call that runs longer than the time limit fails like a script that
// throws, and the control is spent from then on: every later call fails at
// once. So a text that runs without end costs its reader one time limit, and
// a document parsed from it reads as empty, as one that does not parse.
//
// One control is used on one thread at a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"

namespace qinglan::platform {

// What a statement gave back, read as the caller needs it: a text, a number
// or a truth value. A failed call gives the empty value ("", 0, false).
class ScriptValue {
public:
    enum class Kind { Empty, Undefined, Null, Boolean, Number, String, Object };

    ScriptValue() = default;
    static ScriptValue Boolean(bool value);
    static ScriptValue Number(double value, std::string scriptText);
    static ScriptValue String(std::string utf8);
    static ScriptValue Of(Kind kind);

    Kind GetKind() const { return kind_; }
    // Strings as they are, numbers in the script's own text form, truth values
    // as "true"/"false"; anything else is the empty text.
    Text AsText() const;
    // The pieces that Split(AsText(), separator) gives, cut before the
    // conversion from the engine's UTF-8, so that only the pieces are
    // converted (a joined list of many values converts in one pass).
    std::vector<Text> AsTextPieces(const Text& separator) const;
    // Numbers as they are, truth values as 1/0, strings by their leading
    // decimal number; anything else is 0.
    double AsNumber() const;
    // The script's own truth of the value (an object is true, "" and 0 false).
    bool AsTruth() const;

private:
    Kind kind_ = Kind::Empty;
    bool truth_ = false;
    double number_ = 0;
    std::string utf8_;  // string value, or a number's text form
};

class ScriptControl {
public:
    // A new control with an engine of its own; none when the engine cannot be made.
    static std::unique_ptr<ScriptControl> Create();
    ~ScriptControl();
    ScriptControl(const ScriptControl&) = delete;
    ScriptControl& operator=(const ScriptControl&) = delete;

    // "JavaScript" or "JScript" (any letter case); any other name is refused
    // and leaves the language as it was. Nothing runs before a language is set.
    Text Language() const { return language_; }
    bool SetLanguage(const Text& language);

    // Runs the statements of `code` at global scope (functions and `var`s it
    // declares become globals). False when it does not compile or throws.
    bool AddCode(const Text& code);
    // Evaluates `expression` (statements allowed) at global scope; its value.
    ScriptValue Eval(const Text& expression);
    // Evaluates `statement` and drops its value; false when it fails.
    bool ExecuteStatement(const Text& statement);
    // Calls the global function `procedureName` with text arguments.
    ScriptValue Run(const Text& procedureName, const std::vector<Text>& arguments = {});

    // The most memory one engine may hold; a script that wants more fails.
    static constexpr std::size_t kMemoryLimit = 64u << 20;
    // The longest one call may run. Replies of a few megabytes parse and read
    // in well under a tenth of it.
    static constexpr std::chrono::milliseconds kTimeLimit{3000};

    // True once a call ran out of time.
    bool Spent() const;
    // The time limit of the controls made from now on in this process (tests
    // shorten it); kTimeLimit until set.
    static void SetTimeLimitForNewControls(std::chrono::milliseconds limit);

private:
    struct Heap;
    explicit ScriptControl(std::unique_ptr<Heap> heap);
    ScriptValue TakeResult(int status);
    // Starts a call's clock; false when the control is spent.
    bool BeginCall();
    void EndCall();

    std::unique_ptr<Heap> heap_;
    Text language_;
};

}  // namespace qinglan::platform
