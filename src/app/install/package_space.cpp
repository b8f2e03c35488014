/*
 * Computes the package's size in megabytes and tests it against the free space. The text made by
 * PackageSizeText is what HasSpaceFor and NoSpaceMessage read back.
 */
#include "app/install/package_space.h"

#include <charconv>
#include <cstdio>

#include "base/gbk.h"
#include "base/leading_number.h"
#include "support/text/size_texts.h"

namespace qinglan {
namespace {

// The number of bytes in one megabyte.
constexpr std::uint64_t kBytesPerMb = 1048576;
// Absorbs the binary error of reading a decimal text, so equal sizes still count as fitting.
constexpr double kTolerance = 0.0000001;

}  // namespace

Text PackageSizeText(std::int64_t bytes) {
    // Counted in whole hundredths of a megabyte, so that a half is exactly a
    // half and no binary fraction decides the rounding.
    const std::uint64_t size = bytes > 0 ? static_cast<std::uint64_t>(bytes) : 0;
    // Example: 5242 bytes give (524200 + 524288) / 1048576 = 0, shown as "0.00". 5243 bytes give
    // 1, shown as "0.01".
    const std::uint64_t rest = size % kBytesPerMb;
    const auto hundredths =
        static_cast<unsigned long long>(size / kBytesPerMb * 100 + (rest * 100 + kBytesPerMb / 2) / kBytesPerMb);
    char text[32];
    std::snprintf(text, sizeof text, "%llu.%02llu", hundredths / 100, hundredths % 100);
    return text;
}

bool HasSpaceFor(std::int64_t freeMb, const Text& sizeText) {
    // Example: 1534 free against "1534.20" gives -0.2, which fails the test.
    return static_cast<double>(freeMb) - LeadingNumber(TextView(sizeText)) >= -kTolerance;
}

Text NoSpaceMessage(const Text& sizeText, std::int64_t freeMb) {
    const std::string_view digits = TextView(sizeText);
    float sizeMb = 0;
    // If the text does not parse, from_chars leaves sizeMb at 0.
    std::from_chars(digits.data(), digits.data() + digits.size(), sizeMb);
    // Both sizes are turned back into bytes for FormatByteSize.
    return Gbk("错误提示：安装需要") + FormatByteSize(static_cast<double>(sizeMb) * kBytesPerMb) +
           Gbk("当前选择位置剩余") + FormatByteSize(static_cast<double>(freeMb) * kBytesPerMb) + "\r\n" +
           Gbk("剩余空间不足，请更换安装位置");
}

}  // namespace qinglan
