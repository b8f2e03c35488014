#include "platform/script/script_control.h"

#include <duktape.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "base/ascii_case.h"
#include "base/gbk.h"
#include "base/leading_number.h"
#include "base/split.h"

namespace qinglan::platform {
namespace {

bool IsAscii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Program texts are GBK; the engine reads UTF-8. Plain ASCII is the same in
// both, and most statements are plain ASCII, so they skip the conversion.
std::string ToEngine(const Text& gbk) {
    const std::string_view text = TextView(gbk);
    if (IsAscii(text)) return std::string(text);
    return GbkToUtf8(gbk);
}

// The engine keeps a character outside the BMP that a script built from a
// surrogate pair (a "\ud83d\ude00" escape) as two 3-byte surrogate sequences.
// Those are no valid UTF-8, so join each pair into its 4-byte form and make a
// lone surrogate U+FFFD before the text is converted.
std::string JoinSurrogates(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    auto surrogateAt = [&](size_t i) -> unsigned {
        if (i + 2 >= bytes.size()) return 0;
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        const auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        const auto b2 = static_cast<unsigned char>(bytes[i + 2]);
        if (b0 != 0xED || b1 < 0xA0 || b1 > 0xBF || (b2 & 0xC0) != 0x80) return 0;
        return 0xD000u | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    };
    for (size_t i = 0; i < bytes.size();) {
        const unsigned high = surrogateAt(i);
        if (high == 0) {
            out.push_back(bytes[i++]);
            continue;
        }
        const unsigned low = high < 0xDC00 ? surrogateAt(i + 3) : 0;
        if (low >= 0xDC00) {
            const unsigned code = 0x10000u + ((high - 0xD800u) << 10) + (low - 0xDC00u);
            out.push_back(static_cast<char>(0xF0 | (code >> 18)));
            out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            i += 6;
        } else {
            out.append("\xEF\xBF\xBD");
            i += 3;
        }
    }
    return out;
}

Text FromEngine(std::string_view utf8) {
    if (IsAscii(utf8)) return Text(utf8);
    return Utf8ToGbk(JoinSurrogates(utf8));
}

using Clock = std::chrono::steady_clock;

std::atomic<std::int64_t> gTimeLimitForNewControls{ScriptControl::kTimeLimit.count()};

// What the engine's allocator and its execution-time check are handed: every
// engine gets a memory budget, so that a script which builds without end
// fails with an error instead of taking the machine's memory, and a deadline
// for the call that runs, so that a script which runs without end fails too.
// Each memory block carries its size in front of it.
struct Budget {
    std::size_t used = 0;
    std::chrono::milliseconds timeLimit{ScriptControl::kTimeLimit};
    bool running = false;
    Clock::time_point deadline{};
    // Set when a call ran out of time. From then on the check keeps saying
    // so, which makes the engine throw at every step until the error has left
    // every try and finally of the script, and no later call runs.
    bool timedOut = false;
};

constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

void* BudgetAlloc(void* udata, duk_size_t size) {
    auto* budget = static_cast<Budget*>(udata);
    if (size == 0) return nullptr;
    if (size > ScriptControl::kMemoryLimit - budget->used) return nullptr;
    auto* block = static_cast<unsigned char*>(std::malloc(size + kBlockHeader));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + kBlockHeader;
}

void BudgetFree(void* udata, void* pointer) {
    if (!pointer) return;
    auto* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    static_cast<Budget*>(udata)->used -= size;
    std::free(block);
}

void* BudgetRealloc(void* udata, void* pointer, duk_size_t size) {
    if (!pointer) return BudgetAlloc(udata, size);
    if (size == 0) {
        BudgetFree(udata, pointer);
        return nullptr;
    }
    auto* budget = static_cast<Budget*>(udata);
    auto* block = static_cast<unsigned char*>(pointer) - kBlockHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > ScriptControl::kMemoryLimit - budget->used) return nullptr;
    auto* moved = static_cast<unsigned char*>(std::realloc(block, size + kBlockHeader));
    if (!moved) return nullptr;
    std::memcpy(moved, &size, sizeof size);
    budget->used = budget->used - old + size;
    return moved + kBlockHeader;
}

// Only reached on an error outside any protected call, which this control
// never makes; there is no way to go on.
void Fatal(void*, const char*) { std::abort(); }

}  // namespace

// Duktape's execution-time check (see cmake/Duktape.cmake): called from the
// engine's interrupt every few hundred thousand instructions and every 65536
// steps of a regular expression match; non-zero stops the script.
extern "C" int qinglan_duk_exec_timeout(void* heapUdata) {
    auto* budget = static_cast<Budget*>(heapUdata);
    if (budget->timedOut) return 1;
    if (!budget->running || Clock::now() < budget->deadline) return 0;
    budget->timedOut = true;
    return 1;
}

// ---------------------------------------------------------------------------

ScriptValue ScriptValue::Boolean(bool value) {
    ScriptValue v;
    v.kind_ = Kind::Boolean;
    v.truth_ = value;
    v.number_ = value ? 1 : 0;
    return v;
}

ScriptValue ScriptValue::Number(double value, std::string scriptText) {
    ScriptValue v;
    v.kind_ = Kind::Number;
    v.number_ = value;
    v.truth_ = value != 0 && value == value;
    v.utf8_ = std::move(scriptText);
    return v;
}

ScriptValue ScriptValue::String(std::string utf8) {
    ScriptValue v;
    v.kind_ = Kind::String;
    v.truth_ = !utf8.empty();
    v.utf8_ = std::move(utf8);
    return v;
}

ScriptValue ScriptValue::Of(Kind kind) {
    ScriptValue v;
    v.kind_ = kind;
    v.truth_ = kind == Kind::Object;
    return v;
}

Text ScriptValue::AsText() const {
    switch (kind_) {
        case Kind::String:
        case Kind::Number:
            return FromEngine(utf8_);
        case Kind::Boolean:
            return truth_ ? "true" : "false";
        default:
            return {};
    }
}

std::vector<Text> ScriptValue::AsTextPieces(const Text& separator) const {
    if (kind_ != Kind::String) return Split(AsText(), TextView(separator));
    const std::string utf8Separator = ToEngine(separator);
    std::vector<Text> pieces;
    if (utf8_.empty()) return pieces;
    if (utf8Separator.empty()) return {FromEngine(utf8_)};
    // UTF-8 sequences begin and end at bytes of their own kind, so a plain
    // byte search finds the separator exactly where it stands as characters.
    const std::string_view text(utf8_);
    size_t at = 0;
    for (size_t hit; (hit = text.find(utf8Separator, at)) != std::string_view::npos; at = hit + utf8Separator.size())
        pieces.push_back(FromEngine(text.substr(at, hit - at)));
    if (at < text.size()) pieces.push_back(FromEngine(text.substr(at)));
    return pieces;
}

double ScriptValue::AsNumber() const {
    switch (kind_) {
        case Kind::Number:
        case Kind::Boolean:
            return number_;
        case Kind::String:
            return LeadingNumber(utf8_);
        default:
            return 0;
    }
}

bool ScriptValue::AsTruth() const { return truth_; }

// ---------------------------------------------------------------------------

struct ScriptControl::Heap {
    Budget budget;
    duk_context* context = nullptr;
    ~Heap() {
        if (context) duk_destroy_heap(context);
    }
};

std::unique_ptr<ScriptControl> ScriptControl::Create() {
    auto heap = std::make_unique<Heap>();
    heap->budget.timeLimit = std::chrono::milliseconds(gTimeLimitForNewControls.load());
    heap->context = duk_create_heap(BudgetAlloc, BudgetRealloc, BudgetFree, &heap->budget, Fatal);
    if (!heap->context) return nullptr;
    // The `Duktape` object is the engine's own: through it a script could set
    // finalizers that run when the engine is released, error hooks, or read
    // internal values. Nothing of the program uses it, so no script sees it.
    duk_push_global_object(heap->context);
    const bool removed = duk_del_prop_string(heap->context, -1, "Duktape");
    duk_pop(heap->context);
    if (!removed) return nullptr;
    return std::unique_ptr<ScriptControl>(new ScriptControl(std::move(heap)));
}

ScriptControl::ScriptControl(std::unique_ptr<Heap> heap) : heap_(std::move(heap)) {}

ScriptControl::~ScriptControl() = default;

void ScriptControl::SetTimeLimitForNewControls(std::chrono::milliseconds limit) {
    gTimeLimitForNewControls = limit.count();
}

bool ScriptControl::Spent() const { return heap_->budget.timedOut; }

bool ScriptControl::BeginCall() {
    Budget& budget = heap_->budget;
    if (budget.timedOut) return false;
    budget.deadline = Clock::now() + budget.timeLimit;
    budget.running = true;
    return true;
}

void ScriptControl::EndCall() { heap_->budget.running = false; }

bool ScriptControl::SetLanguage(const Text& language) {
    const Text folded = LowerAscii(TextView(language));
    if (folded != "javascript" && folded != "jscript") return false;
    language_ = Text(TextView(language));
    return true;
}

// Reads the value on top of the stack after a protected call and pops it.
ScriptValue ScriptControl::TakeResult(int status) {
    duk_context* ctx = heap_->context;
    ScriptValue value;
    if (status == DUK_EXEC_SUCCESS) {
        switch (duk_get_type(ctx, -1)) {
            case DUK_TYPE_UNDEFINED:
                value = ScriptValue::Of(ScriptValue::Kind::Undefined);
                break;
            case DUK_TYPE_NULL:
                value = ScriptValue::Of(ScriptValue::Kind::Null);
                break;
            case DUK_TYPE_BOOLEAN:
                value = ScriptValue::Boolean(duk_get_boolean(ctx, -1) != 0);
                break;
            case DUK_TYPE_NUMBER: {
                const double number = duk_get_number(ctx, -1);
                duk_dup(ctx, -1);
                value = ScriptValue::Number(number, duk_to_string(ctx, -1));  // no script runs for a number
                duk_pop(ctx);
                break;
            }
            case DUK_TYPE_STRING:
                if (duk_is_symbol(ctx, -1)) {
                    value = ScriptValue::Of(ScriptValue::Kind::Object);
                } else {
                    duk_size_t length = 0;
                    const char* bytes = duk_get_lstring(ctx, -1, &length);
                    value = ScriptValue::String(std::string(bytes, length));
                }
                break;
            default:
                value = ScriptValue::Of(ScriptValue::Kind::Object);
                break;
        }
    }
    duk_pop(ctx);
    return value;
}

bool ScriptControl::AddCode(const Text& code) {
    if (language_.empty() || !BeginCall()) return false;
    duk_context* ctx = heap_->context;
    const std::string source = ToEngine(code);
    bool ok = false;
    if (duk_pcompile_lstring(ctx, DUK_COMPILE_NOSOURCE, source.data(), source.size()) == 0)
        ok = duk_pcall(ctx, 0) == DUK_EXEC_SUCCESS;
    duk_pop(ctx);
    EndCall();
    return ok;
}

ScriptValue ScriptControl::Eval(const Text& expression) {
    if (language_.empty() || !BeginCall()) return {};
    const std::string source = ToEngine(expression);
    ScriptValue value = TakeResult(duk_peval_lstring(heap_->context, source.data(), source.size()));
    EndCall();
    return value;
}

bool ScriptControl::ExecuteStatement(const Text& statement) {
    if (language_.empty() || !BeginCall()) return false;
    const std::string source = ToEngine(statement);
    const bool ok = duk_peval_lstring_noresult(heap_->context, source.data(), source.size()) == 0;
    EndCall();
    return ok;
}

ScriptValue ScriptControl::Run(const Text& procedureName, const std::vector<Text>& arguments) {
    if (language_.empty() || !BeginCall()) return {};
    duk_context* ctx = heap_->context;
    const std::string name = ToEngine(procedureName);
    // The name is looked up inside the protected call: a getter of the global
    // object may throw or run out of time like any script.
    duk_push_global_object(ctx);
    duk_push_lstring(ctx, name.data(), name.size());
    for (const Text& argument : arguments) {
        const std::string utf8 = ToEngine(argument);
        duk_push_lstring(ctx, utf8.data(), utf8.size());
    }
    ScriptValue value = TakeResult(
        duk_pcall_prop(ctx, -2 - static_cast<duk_idx_t>(arguments.size()), static_cast<duk_idx_t>(arguments.size())));
    duk_pop(ctx);  // the global object
    EndCall();
    return value;
}

}  // namespace qinglan::platform
