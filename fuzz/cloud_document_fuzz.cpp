// The cloud document's fields are cut out of a page that the document
// service sends, as UTF-8 bytes or as they arrive. Any page must give the
// nine values; each value is a piece of the page (after its replacements).
#include <cstdint>

#include "app/common/program_values.h"
#include "app/startup/cloud_document.h"
#include "base/text.h"
#include "fuzz_check.h"
#include "support/text/code_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const qinglan::ByteArray bytes(data, data + size);
    qinglan::ApplyCloudDocumentPage(qinglan::Utf8BytesToGbkText(bytes));
    const qinglan::Text page = qinglan::BytesToText(bytes);
    qinglan::ApplyCloudDocumentPage(page);
    // Values without replacements are cut from the page as they stand.
    for (const qinglan::Text* value : {&qinglan::CloudConfig.ProviderName, &qinglan::CloudConfig.ShareAddress})
        FUZZ_CHECK(value->empty() || page.find(*value) != qinglan::Text::npos);
    return 0;
}
