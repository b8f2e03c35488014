// The machinery shared by JsonDocument and JsonDocumentEx: one JSON value in
// a private script engine, read and written by member path through short
// script statements. The two classes differ only where the flag `extended`
// says so (the set-up script, a literal parse, how a JSON Set treats an
// existing member that is not an object).
//
// A member path such as "result.files[0].path" or "['var'].shareId" names a
// member below the document's value; the empty path and "da" name the value
// itself. A text stored by Set keeps each backslash as U+2400 inside the
// engine; the operations that hand texts back turn it into a backslash again.
#pragma once

#include <memory>
#include <vector>

#include "base/text.h"
#include "platform/script/script_control.h"

namespace qinglan {

// What TypeOf finds at a path.
using JsonType = int;
inline constexpr JsonType kJsonNull = 0;  // null or missing
inline constexpr JsonType kJsonBoolean = 1;
inline constexpr JsonType kJsonNumber = 2;
inline constexpr JsonType kJsonObject = 4;
inline constexpr JsonType kJsonArray = 5;
inline constexpr JsonType kJsonString = 6;
inline constexpr JsonType kJsonOther = -1;  // a date, a function, ... or a failed evaluation

class JsonDocumentCore {
public:
    // Fresh engine: set-up script added, the value an empty object. Without an
    // engine (it could not be made) every operation gives its failure value.
    void Init();

    bool Clear();
    Text ToJsonText() const;
    bool Assign(const Text& path = {}, const Text& expression = {});
    // Turns `path` into the script expression that reaches the member; true
    // when that member exists and is not null.
    bool ResolvePath(Text& path) const;
    JsonType TypeOf(const Text& path = {}) const;
    Text GetText(const Text& path = {}, bool asJson = false) const;
    // The member names of the object at `path` (those whose values are not
    // functions), in the order of the text they were parsed from.
    int MemberNames(std::vector<Text>* names = nullptr, const Text& path = {}) const;
    int Count(const Text& path = {}) const;
    Text GetElementText(int index = 0, const Text& path = {}, bool asJson = false) const;
    bool SetElement(int index = 0, const Text& path = {}, const Text& value = {}, bool asJson = false);
    bool RemoveElement(int index = 0, const Text& path = {});
    bool Remove(const Text& path = {});
    bool SetNumber(const Text& path = {}, double number = 0);
    double GetNumber(const Text& path = {}) const;
    Text Stringify(const Text& path = {}) const;
    // A new reference to the engine (empty when the document has none).
    std::shared_ptr<platform::ScriptControl> ScriptObject() const;
    // Text Set stores the value as given; JSON Set parses the value as script
    // and merges it into an existing member (see the two classes).
    bool Set(const Text& path = {}, const Text& value = {}, bool asJson = false);

protected:
    explicit JsonDocumentCore(bool extended);
    // Copies share the engine (and so the value).
    JsonDocumentCore(const JsonDocumentCore& other);
    JsonDocumentCore& operator=(const JsonDocumentCore& other);
    JsonDocumentCore(JsonDocumentCore&&) = default;
    JsonDocumentCore& operator=(JsonDocumentCore&&) = default;
    ~JsonDocumentCore() = default;

    bool ParseText(const Text& text, bool literal);
    bool HasPathText(const Text& path) const;
    bool InsertValue(const Text& value, const Text& path, bool asJson, bool atFront);
    int CollectValues(std::vector<Text>* values, const Text& path, bool recursive) const;
    // The JSON text of a member or element, for GetObject / GetElementObject.
    Text ObjectJson(const Text& path) const;
    Text ElementObjectJson(int index, const Text& path) const;

private:
    platform::ScriptValue Eval(const Text& statement) const;
    Text EvalText(const Text& statement) const { return Eval(statement).AsText(); }
    bool EvalTruth(const Text& statement) const { return Eval(statement).AsTruth(); }
    Text Resolved(const Text& path) const;
    Text ResolvedExisting(const Text& path, bool& exists) const;
    Text Operand(const Text& value, bool asJson) const;

    bool extended_;
    Text variableName_;
    std::shared_ptr<platform::ScriptControl> engine_;
    // The engine has run nothing but the set-up since Init and nobody else
    // holds it: it is as fresh as a new one, so Parse keeps it instead of
    // making another (making an engine is the dearest step of a parse).
    mutable bool engineFresh_ = false;
};

}  // namespace qinglan
