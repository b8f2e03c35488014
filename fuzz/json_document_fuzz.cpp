// JSON documents parse replies from outside and read them by paths the
// program writes. Any text must parse or fail, within the engine's bounds of
// memory and time, and every read must give a value or the failure value.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstdint>

#include "fuzz_check.h"
#include "platform/script/script_control.h"
#include "support/json/json_document.h"
#include "support/json/json_document_ex.h"

using qinglan::Text;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A text that runs too long fails after this, not after the program's limit.
    qinglan::platform::ScriptControl::SetTimeLimitForNewControls(std::chrono::milliseconds(25));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    // The paths the program reads are its own; the fuzzer varies among them.
    static const char* const kPaths[] = {
        "",          "result", "result.status",     "result.files[0].path", "['var'].chainFileInfo.shareId", "data",
        "data.list", "da",     "result.totalLength"};
    const Text path = kPaths[input.ConsumeIntegralInRange<size_t>(0, std::size(kPaths) - 1)];
    const bool literal = input.ConsumeBool();
    const Text reply = input.ConsumeRemainingBytesAsString();

    qinglan::JsonDocument document;
    document.Parse(reply);
    document.GetText(path);
    document.GetText(path, true);
    document.TypeOf(path);
    FUZZ_CHECK(document.Count(path) >= 0);
    std::vector<Text> names;
    FUZZ_CHECK(document.MemberNames(&names, path) == static_cast<int>(names.size()));
    document.GetObject(path).ToJsonText();
    document.Clear();

    qinglan::JsonDocumentEx extended;
    extended.Parse(reply, literal);
    extended.HasPath(path);
    std::vector<Text> values;
    FUZZ_CHECK(extended.AllValues(&values, path, true) == static_cast<int>(values.size()));
    extended.GetNumber(path);
    extended.Stringify(path);
    return 0;
}
