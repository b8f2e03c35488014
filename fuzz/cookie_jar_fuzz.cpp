// The cookie jar under any sequence of its operations. Its length is always
// its text's; as long as only cookie texts and reply headers went in (no whole
// text stored), the jar keeps its form ("; " before every entry and after the
// last) and holds no line break, so it always goes out as one header line.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "support/net/cookie_jar.h"

using qinglan::Text;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    qinglan::CookieJar jar;
    bool storedWhole = false;
    while (input.remaining_bytes() > 0) {
        const int operation = input.ConsumeIntegralInRange(0, 6);
        const Text argument = input.ConsumeRandomLengthString(96);
        switch (operation) {
            case 0:
                jar.Merge(argument);
                break;
            case 1:
                jar.MergeSetCookie(argument);
                break;
            case 2:
                jar.Remove(argument);
                break;
            case 3:
                jar.Get(argument, input.ConsumeBool());
                break;
            case 4:
                FUZZ_CHECK(jar.Text().size() + 4 == jar.JarText().size() || jar.JarText().size() < 4);
                break;
            case 5:
                jar = jar.Copy();
                break;
            case 6:
                FUZZ_CHECK(&jar.Text(argument) == &argument);
                storedWhole = true;
                break;
        }
        const std::string_view text = jar.JarText();
        FUZZ_CHECK(jar.Length() == static_cast<std::int32_t>(text.size()));
        if (storedWhole || text.empty()) continue;
        FUZZ_CHECK(text.substr(0, 2) == "; " && text.substr(text.size() - 2) == "; ");
        FUZZ_CHECK(text.find_first_of("\r\n") == std::string_view::npos);
    }
    return 0;
}
