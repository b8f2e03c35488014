// The stored cloud-document id of the carried configuration: any stored
// value must unscramble or be refused, and every id the writer's side makes
// must unscramble to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "app/startup/config_unscrambling.h"
#include "fuzz_check.h"

using qinglan::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const Text key = input.ConsumeBool() ? qinglan::ConfigKeyText() : input.ConsumeRandomLengthString(32);
    const Text stored = input.ConsumeRemainingBytesAsString();
    qinglan::UnscrambleConfigValue(stored, key);
    const Text plain(qinglan::TextView(stored));
    if (!qinglan::ConfigCheckText(key).empty())
        FUZZ_CHECK(qinglan::UnscrambleConfigValue(qinglan::ScrambleConfigValue(plain, key), key) == plain);
    return 0;
}
