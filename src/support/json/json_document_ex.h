// JsonDocumentEx: JsonDocument with a few more operations (a path test, a
// parse of the text as one script literal, insertion at an array's front,
// collecting every plain value under a path), and a JSON Set that merges only
// into an existing object and replaces any other member.
#pragma once

#include "support/json/json_document_core.h"

namespace qinglan {

class JsonDocumentEx : private JsonDocumentCore {
public:
    JsonDocumentEx() : JsonDocumentCore(true) {}

    JsonDocumentEx Copy() const { return *this; }
    using JsonDocumentCore::Init;
    // With `literal`, the text is one script expression evaluated once (a JSON
    // string literal gives that string); otherwise as JsonDocument::Parse.
    bool Parse(const Text& text, bool literal = false) { return ParseText(text, literal); }
    using JsonDocumentCore::Clear;
    using JsonDocumentCore::ToJsonText;
    using JsonDocumentCore::Set;
    using JsonDocumentCore::Assign;
    using JsonDocumentCore::ResolvePath;
    // True when the member exists and is not null; `path` is not changed.
    bool HasPath(const Text& path = {}) const { return HasPathText(path); }
    using JsonDocumentCore::TypeOf;
    using JsonDocumentCore::GetText;
    using JsonDocumentCore::MemberNames;
    using JsonDocumentCore::Count;
    JsonDocumentEx GetObject(const Text& path = {}) const;
    bool Insert(const Text& value = {}, const Text& path = {}, bool asJson = false, bool atFront = false) {
        return InsertValue(value, path, asJson, atFront);
    }
    JsonDocumentEx GetElementObject(int index = 0, const Text& path = {}) const;
    using JsonDocumentCore::GetElementText;
    using JsonDocumentCore::SetElement;
    using JsonDocumentCore::RemoveElement;
    using JsonDocumentCore::Remove;
    using JsonDocumentCore::SetNumber;
    using JsonDocumentCore::GetNumber;
    using JsonDocumentCore::Stringify;
    using JsonDocumentCore::ScriptObject;
    // The texts, numbers and truth values directly in the object or array at
    // `path` (and below it, depth-first, when `recursive`), as texts.
    int AllValues(std::vector<Text>* values = nullptr, const Text& path = {}, bool recursive = false) const {
        return CollectValues(values, path, recursive);
    }
};

}  // namespace qinglan
