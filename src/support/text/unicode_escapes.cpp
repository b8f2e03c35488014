#include "support/text/unicode_escapes.h"

#include "base/gbk.h"
#include "base/text_ops.h"
#include "platform/script/script_control.h"
#include "support/text/code_pages.h"

namespace qinglan {
namespace {

// CR LF and the apostrophe would end the script's string literal; they cross
// it as these stand-ins and are put back afterwards.
constexpr char kLineBreakStandIn[] = "{$}";
const Text& ApostropheStandIn() { return Gbk("’"); }

// unescape() of the text taken as a single-quoted script string; "" when the
// script engine is missing or the text does not make a valid script.
Text ScriptUnescape(const Text& prepared) {
    const auto script = platform::ScriptControl::Create();
    if (!script) return {};
    script->SetLanguage("JScript");
    script->ExecuteStatement("function xx(){var x='" + prepared + "';return unescape(x);}");
    return script->Run("xx").AsText();
}

}  // namespace

Text DecodeUnicodeEscapes(const Text& text) {
    Text prepared = ReplaceAll(TextView(text), "\r\n", kLineBreakStandIn);
    if (!prepared.empty() && prepared.front() == '\r') prepared.erase(0, 1);
    if (FindText(prepared, "\\u") > 0) prepared = ReplaceAll(prepared, "\\u", "%u");
    prepared = ReplaceAll(prepared, "'", ApostropheStandIn());

    const Text unescaped = ScriptUnescape(prepared);
    const Text streamed = StreamBytesToText(TextToBytes(prepared));

    Text result = TextView(unescaped).empty() ? streamed : unescaped;
    result = ReplaceAll(TextView(result), ApostropheStandIn(), "'");
    return ReplaceAll(result, kLineBreakStandIn, "\r\n");
}

Text StreamBytesToText(const ByteArray& bytes) { return Utf16BytesToGbkText(bytes); }

}  // namespace qinglan
