/*
 * Keeps one JSON value in a private JavaScript engine, in a script variable named "da". Every read
 * or write builds a statement from the caller's path and text and evaluates it. ResolvePath turns
 * a member path into an expression under that variable. engineFresh_ records whether the engine is
 * still untouched since Init: ParseText reuses an untouched engine and builds a new one otherwise.
 * Stored texts carry U+2400 in place of each backslash, and every text read back is restored with
 * kRestoreBackslashes. The JsonDocument and JsonDocumentEx object getters make new documents from
 * member JSON.
 */
#include "support/json/json_document.h"

#include <charconv>
#include <cmath>
#include <initializer_list>

#include "base/gbk.h"
#include "base/json_escape.h"
#include "base/split.h"
#include "base/whole_number.h"
#include "support/json/json_document_ex.h"
#include "support/json/json_setup_script.h"

namespace qinglan {
namespace {

// Statements are built from caller texts, each taken up to its first zero byte.
Text Join(std::initializer_list<std::string_view> pieces) {
    // The total size is summed first so that the text is reserved once before appending.
    size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    Text out;
    out.reserve(size);
    for (std::string_view piece : pieces) out.append(piece);
    return out;
}

// The text that comes back from the engine with U+2400 made a backslash again.
constexpr std::string_view kRestoreBackslashes = ".replace(str_reg, '\\\\')";

// The count is returned even when no list is given, so callers can ask only for the number.
int ReplaceList(std::vector<Text>* list, std::vector<Text> pieces) {
    const int count = static_cast<int>(pieces.size());
    if (list) *list = std::move(pieces);
    return count;
}

// "%.13g", independent of the locale the application runs in.
Text ShortNumber(double number) {
    // For example, 0.1 gives "0.1" and 1e20 gives "1e+20". 64 bytes hold any 13-digit form.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::general, 13);
    return Text(buffer, result.ptr);
}

}  // namespace

// Init builds the engine here, so a first Parse finds it fresh and reuses it.
JsonDocumentCore::JsonDocumentCore(bool extended) : extended_(extended), variableName_("da") { Init(); }

// The copy shares the engine. The source is marked not fresh, so its next parse builds its own
// engine instead of overwriting the shared value.
JsonDocumentCore::JsonDocumentCore(const JsonDocumentCore& other)
    : extended_(other.extended_), variableName_(other.variableName_), engine_(other.engine_) {
    other.engineFresh_ = false;
}

JsonDocumentCore& JsonDocumentCore::operator=(const JsonDocumentCore& other) {
    if (this != &other) {
        extended_ = other.extended_;
        variableName_ = other.variableName_;
        engine_ = other.engine_;
        // Both sides now share one engine, so both are marked not fresh.
        engineFresh_ = false;
        other.engineFresh_ = false;
    }
    return *this;
}

void JsonDocumentCore::Init() {
    // Cleared first so that a failed engine creation never counts as fresh.
    engineFresh_ = false;
    engine_ = platform::ScriptControl::Create();
    if (!engine_) return;
    engine_->SetLanguage("JavaScript");
    engine_->AddCode(extended_ ? JsonSetupScriptEx() : JsonSetupScript());
    // Declares the value as an empty object, plus str_Code (U+2400) and str_reg, which matches
    // every U+2400 when texts are read back.
    engine_->Eval(Join(
        {"var ", variableName_, " = {}, str_Code = String.fromCharCode(9216), str_reg = new RegExp(str_Code, 'g')"}));
    engineFresh_ = true;
}

std::shared_ptr<platform::ScriptControl> JsonDocumentCore::ScriptObject() const {
    // The caller may change the engine through this handle, so it no longer counts as fresh.
    engineFresh_ = false;
    return engine_;
}

platform::ScriptValue JsonDocumentCore::Eval(const Text& statement) const {
    if (!engine_) return {};
    engineFresh_ = false;
    return engine_->Eval(statement);
}

bool JsonDocumentCore::ResolvePath(Text& path) const {
    const std::string_view given = TextView(path);
    // A path that already starts with the variable name and is non-null is kept as written.
    // Otherwise it is prefixed: "" becomes "da", "[0]" becomes "da[0]" and "result.status" becomes
    // "da.result.status".
    if (given.starts_with(variableName_) && EvalTruth(Join({given, " != null"}))) return true;
    if (given.empty()) {
        path = variableName_;
    } else if (given.front() == '[') {
        path = Join({variableName_, given});
    } else {
        path = Join({variableName_, ".", given});
    }
    return EvalTruth(Join({path, " != null"}));
}

Text JsonDocumentCore::Resolved(const Text& path) const {
    Text expression = path;
    ResolvePath(expression);
    return expression;
}

Text JsonDocumentCore::ResolvedExisting(const Text& path, bool& exists) const {
    Text expression = path;
    exists = ResolvePath(expression);
    return expression;
}

// A JSON operand is inserted as written. Plain text goes between apostrophes with no escaping.
Text JsonDocumentCore::Operand(const Text& value, bool asJson) const {
    if (asJson) return Text(TextView(value));
    return Join({"'", TextView(value), "'"});
}

bool JsonDocumentCore::ParseText(const Text& text, bool literal) {
    // A used engine is replaced, so the old value and any globals the earlier statements left
    // behind are gone.
    if (engine_ && !engineFresh_) {
        engine_.reset();
        Init();
    }
    if (!engine_) return false;
    engineFresh_ = false;
    // Set to null first, so a text that fails to evaluate leaves null and the parse reports false.
    engine_->Eval(Join({"var ", variableName_, " = null"}));
    if (literal) {
        engine_->AddCode(Join({"var ", variableName_, " = ", TextView(text)}));
    } else {
        engine_->AddCode(Join({"var ", variableName_, " = eval(", TextView(text), ")"}));
    }
    return EvalTruth(Join({variableName_, " != null"}));
}

bool JsonDocumentCore::Clear() { return EvalTruth(Join({variableName_, " = {}"})); }

Text JsonDocumentCore::ToJsonText() const {
    return EvalText(Join({"JSON.stringify(", variableName_, ")", kRestoreBackslashes}));
}

bool JsonDocumentCore::Set(const Text& path, const Text& value, bool asJson) {
    bool exists = false;
    const Text p = ResolvedExisting(path, exists);
    const std::string_view given = TextView(value);
    if (!asJson) {
        // Apostrophes are escaped for the statement, and backslashes are stored as U+2400 so that
        // reading back can restore them.
        return EvalTruth(
            Join({p, " = '", JsonStringContent(given, {.escapeApostrophes = true}), "'.replace(/\\\\/g, str_Code)"}));
    }
    bool merge = exists;
    if (merge && extended_) {
        // This class merges into objects only; any other member is replaced.
        merge = EvalText(Join({"Object.prototype.toString.call(", p, ")"})) == "[object Object]";
    }
    // get__extend merges the value into the existing member. An empty value merges {}.
    if (merge) return EvalTruth(Join({p, " = get__extend(", p, ", ", given.empty() ? "{}" : given, ")"}));
    return EvalTruth(Join({p, " = eval(", given, ")"}));
}

bool JsonDocumentCore::Assign(const Text& path, const Text& expression) {
    return EvalTruth(Join({Resolved(path), " = eval(", TextView(expression), ")"}));
}

bool JsonDocumentCore::HasPathText(const Text& path) const {
    Text expression = path;
    return ResolvePath(expression);
}

JsonType JsonDocumentCore::TypeOf(const Text& path) const {
    const Text p = Resolved(path);
    // Both null and undefined count as null here.
    if (EvalTruth(Join({p, " == null"}))) return kJsonNull;
    const Text tag = EvalText(Join({"Object.prototype.toString.call(", p, ")"}));
    if (tag == "[object Boolean]") return kJsonBoolean;
    if (tag == "[object Number]") return kJsonNumber;
    if (tag == "[object Object]") return kJsonObject;
    if (tag == "[object Array]") return kJsonArray;
    if (tag == "[object String]") return kJsonString;
    return kJsonOther;
}

Text JsonDocumentCore::GetText(const Text& path, bool asJson) const {
    const Text p = Resolved(path);
    if (asJson) return EvalText(Join({"JSON.stringify(", p, ")", kRestoreBackslashes}));
    return EvalText(Join({p, ".toString()", kRestoreBackslashes}));
}

int JsonDocumentCore::MemberNames(std::vector<Text>* names, const Text& path) const {
    const Text joined = EvalText(Join({"get__name_All(", Resolved(path), ")"}));
    // get__name_All joins the names with CRLF, and they are split again on it.
    return ReplaceList(names, Split(joined, "\r\n"));
}

int JsonDocumentCore::Count(const Text& path) const {
    // A non-numeric count is truncated by TruncateToInt.
    return TruncateToInt(Eval(Join({"get__count(", Resolved(path), ")"})).AsNumber());
}

Text JsonDocumentCore::ObjectJson(const Text& path) const { return Stringify(path); }

Text JsonDocumentCore::ElementObjectJson(int index, const Text& path) const {
    return EvalText(Join({"JSON.stringify(", Resolved(path), "[", std::to_string(index), "])", kRestoreBackslashes}));
}

bool JsonDocumentCore::InsertValue(const Text& value, const Text& path, bool asJson, bool atFront) {
    const Text p = Resolved(path);
    // A member that is not an array is replaced by an empty one first, so its old value is lost.
    return EvalTruth(Join({"if (Object.prototype.toString.call(", p, ") != '[object Array]') { ", p,
                           " = new Array() } ", p, atFront ? ".unshift(" : ".push(", Operand(value, asJson), ")"}));
}

Text JsonDocumentCore::GetElementText(int index, const Text& path, bool asJson) const {
    const Text p = Resolved(path);
    const std::string i = std::to_string(index);
    if (asJson) return EvalText(Join({"JSON.stringify(", p, "[", i, "])", kRestoreBackslashes}));
    return EvalText(Join({p, "[", i, "]", kRestoreBackslashes}));
}

bool JsonDocumentCore::SetElement(int index, const Text& path, const Text& value, bool asJson) {
    return EvalTruth(Join({Resolved(path), "[", std::to_string(index), "] = ", Operand(value, asJson)}));
}

bool JsonDocumentCore::RemoveElement(int index, const Text& path) {
    // Unlike Remove, splice moves the later elements down by one, so indexes after `index` change.
    return EvalTruth(Join({Resolved(path), ".splice(", std::to_string(index), ", 1)"}));
}

// Applied to an array element, delete leaves a hole instead of shortening the array.
bool JsonDocumentCore::Remove(const Text& path) { return EvalTruth(Join({"delete ", Resolved(path)})); }

bool JsonDocumentCore::SetNumber(const Text& path, double number) {
    return EvalTruth(Join({Resolved(path), " = ", ShortNumber(number)}));
}

double JsonDocumentCore::GetNumber(const Text& path) const { return Eval(Resolved(path)).AsNumber(); }

Text JsonDocumentCore::Stringify(const Text& path) const {
    return EvalText(Join({"JSON.stringify(", Resolved(path), ")", kRestoreBackslashes}));
}

int JsonDocumentCore::CollectValues(std::vector<Text>* values, const Text& path, bool recursive) const {
    const Text p = Resolved(path);
    // The collected values are joined with this separator and split on it again, so a value that
    // contains the separator comes back in pieces.
    const Text& separator = Gbk("[2020年7月20日20时0分0秒]");
    Eval("var str_all = new Array()");
    // get__nodeValue fills str_all, descending into nested values only when `recursive` is true.
    Eval(Join({"get__nodeValue(", p, recursive ? ", true)" : ", false)"}));
    // Cut before the conversion: the separators, most of the joined text,
    // are never converted.
    return ReplaceList(values, Eval(Join({"str_all.join('", separator, "')"})).AsTextPieces(separator));
}

// ---------------------------------------------------------------------------

// A separate document made from the member's JSON text: what JSON does not
// carry (functions, undefined members) is not in it, and a missing member
// gives a document without a value.
JsonDocument JsonDocument::GetObject(const Text& path) const {
    // The new document's engine is still fresh, so Parse fills it without building another.
    JsonDocument result;
    result.Parse(ObjectJson(path));
    return result;
}

// The element is taken from its JSON text, as in GetObject, so a missing index gives a document
// without a value.
JsonDocument JsonDocument::GetElementObject(int index, const Text& path) const {
    JsonDocument result;
    result.Parse(ElementObjectJson(index, path));
    return result;
}

// Same as JsonDocument::GetObject, but the new document uses the extended setup script and its
// merge rule.
JsonDocumentEx JsonDocumentEx::GetObject(const Text& path) const {
    JsonDocumentEx result;
    result.Parse(ObjectJson(path));
    return result;
}

JsonDocumentEx JsonDocumentEx::GetElementObject(int index, const Text& path) const {
    JsonDocumentEx result;
    result.Parse(ElementObjectJson(index, path));
    return result;
}

}  // namespace qinglan
