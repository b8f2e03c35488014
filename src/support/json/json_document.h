// JsonDocument: one JSON value (a reply of the download engine, say) held in
// a private script engine and read and written by member path.
//
//     JsonDocument doc;
//     doc.Parse(reply);
//     Text status = doc.GetText("result.status");
//
// Parsing evaluates the text as a script expression, so any expression is
// accepted, not only strict JSON; the engine reaches nothing outside itself.
// Copies share one engine and so one value, until one of them parses again.
// A failure gives the empty text, 0, false, or a document without a value.
#pragma once

#include "support/json/json_document_core.h"

namespace qinglan {

class JsonDocument : private JsonDocumentCore {
public:
    JsonDocument() : JsonDocumentCore(false) {}

    JsonDocument Copy() const { return *this; }
    using JsonDocumentCore::Init;
    // Every parse starts in a fresh engine; true when the document then holds a value.
    bool Parse(const Text& text) { return ParseText(text, false); }
    using JsonDocumentCore::Clear;
    using JsonDocumentCore::ToJsonText;
    // As JSON onto an existing member, the value is merged in: an array gets
    // the value's elements appended, an object its members; a text, number or
    // truth value stays as it was.
    using JsonDocumentCore::Set;
    using JsonDocumentCore::Assign;
    using JsonDocumentCore::ResolvePath;
    using JsonDocumentCore::TypeOf;
    using JsonDocumentCore::GetText;
    using JsonDocumentCore::MemberNames;
    using JsonDocumentCore::Count;
    JsonDocument GetObject(const Text& path = {}) const;
    // Appends to the array at `path` (made an array first when it is none).
    bool Push(const Text& value = {}, const Text& path = {}, bool asJson = false) {
        return InsertValue(value, path, asJson, false);
    }
    JsonDocument GetElementObject(int index = 0, const Text& path = {}) const;
    using JsonDocumentCore::GetElementText;
    using JsonDocumentCore::SetElement;
    using JsonDocumentCore::RemoveElement;
    using JsonDocumentCore::Remove;
    using JsonDocumentCore::SetNumber;
    using JsonDocumentCore::GetNumber;
    using JsonDocumentCore::Stringify;
    using JsonDocumentCore::ScriptObject;
};

}  // namespace qinglan
