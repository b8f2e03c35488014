#include "support/text/random_fraction_text.h"

#include <memory>
#include <random>

#include "base/number_text.h"
#include "platform/runtime/waiting_input.h"
#include "platform/script/script_control.h"

namespace qinglan {
namespace {

// About four draws in five give 17 characters, so this bound is never met
// while the engine works; it ends the loop when the engine cannot be made.
constexpr int kMostDraws = 100;

// A script value as a text, the way a variant is converted to a string: a
// number with at most fifteen significant digits ("0.5", "1E-05").
Text VariantText(const platform::ScriptValue& value) {
    if (value.GetKind() != platform::ScriptValue::Kind::Number) return value.AsText();
    return GeneralNumberText(value.AsNumber(), 15, true);
}

// "0." and fifteen digits, the first and the last not zero: the form of the
// 17-character texts the script's draws give.
Text SystemRandomFractionText() {
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> nonZero(1, 9);
    Text text = "0.";
    text += static_cast<char>('0' + nonZero(source));
    for (int i = 0; i < 13; ++i) text += static_cast<char>('0' + digit(source));
    text += static_cast<char>('0' + nonZero(source));
    return text;
}

// The engine of the calling thread, made at its first draw and kept: a new
// engine seeds Math.random from its own address and the clock, so engines
// made one after another within a millisecond would draw the same numbers.
platform::ScriptControl* RandomScript() {
    thread_local const std::unique_ptr<platform::ScriptControl> script = [] {
        auto made = platform::ScriptControl::Create();
        if (made) {
            made->SetLanguage("JScript");
            made->ExecuteStatement("function time(){return Math.random()}");
        }
        return made;
    }();
    return script.get();
}

}  // namespace

Text JScriptRandomText() {
    platform::ScriptControl* script = RandomScript();
    Text text;
    for (int draw = 0; draw < kMostDraws && text.size() != 17; ++draw) {
        text = script ? VariantText(script->Run("time")) : Text();
        if (text.empty() || text.front() != '0') text = "0" + text;
        PumpInputEvents();
    }
    return text.size() == 17 ? text : SystemRandomFractionText();
}

void PumpInputEvents() { platform::ProcessPendingMessagesOnInput(); }

}  // namespace qinglan
