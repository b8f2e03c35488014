// The settings file: any file must read, and every write that reports
// success must read back as written, whatever the names and values.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "base/text.h"
#include "fuzz_check.h"
#include "platform/files.h"
#include "platform/ini_file.h"
#include "scratch_folder.h"

using qinglan::Text;

namespace {

const Text& IniPath() {
    static const ScratchFolder folder("qinglan-ini-fuzz");
    static const Text path = (folder.path() / "settings.ini").string();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const Text section = input.ConsumeRandomLengthString(24);
    const Text key = input.ConsumeRandomLengthString(24);
    const Text value = input.ConsumeRandomLengthString(48);
    const Text file = input.ConsumeRemainingBytesAsString();

    const Text& path = IniPath();
    FUZZ_CHECK(qinglan::platform::WriteFileBytes(path, qinglan::TextToBytes(file)));
    qinglan::platform::ReadIniText(path, section, key, "default");
    if (qinglan::platform::WriteIniText(path, section, key, value))
        FUZZ_CHECK(qinglan::platform::ReadIniText(path, section, key, "\x01missing") == qinglan::TextView(value));
    return 0;
}
