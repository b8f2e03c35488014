// The space test's arithmetic: the package size as a two-decimal megabyte
// text, its comparison with whole free megabytes, and the message.
#include "app/install/package_space.h"

#include <gtest/gtest.h>

#include "base/gbk.h"

namespace qinglan {
namespace {

constexpr std::int64_t kMb = 1048576;

TEST(PackageSizeText, TwoDecimalsWithHalvesAwayFromZero) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.00"},
        {-5, "0.00"},
        {kMb, "1.00"},
        {kMb - 1, "1.00"},
        {5242, "0.00"},                     // 0.004999 MB
        {5243, "0.01"},                     // 0.005001 MB
        {kMb / 8, "0.13"},                  // exactly 0.125: the half goes up
        {3 * kMb / 8, "0.38"},              // exactly 0.375
        {1534 * kMb + kMb / 5, "1534.20"},  // no thousands separator
        {1534 * kMb + kMb / 200 - 1, "1534.00"},
        {std::int64_t{5} << 40, "5242880.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(PackageSizeText(c.bytes), c.text) << c.bytes;
}

TEST(HasSpaceFor, WholeMegabytesAgainstTheTwoDecimalSize) {
    const struct {
        std::int64_t freeMb;
        const char* size;
        bool fits;
    } cases[] = {
        {1534, "1534.20", false}, {1534, "1534.00", true}, {1535, "1534.20", true},
        {1534, "1534.01", false}, {0, "0.00", true},       {0, "0.01", false},
    };
    for (const auto& c : cases) EXPECT_EQ(HasSpaceFor(c.freeMb, c.size), c.fits) << c.freeMb << " " << c.size;
}

TEST(NoSpaceMessage, NamesBothSizes) {
    EXPECT_EQ(NoSpaceMessage("1534.20", 1534),
              Gbk("错误提示：安装需要1.5GB当前选择位置剩余1.5GB\r\n剩余空间不足，请更换安装位置"));
    EXPECT_EQ(NoSpaceMessage("3.50", 3),
              Gbk("错误提示：安装需要3.5MB当前选择位置剩余3MB\r\n剩余空间不足，请更换安装位置"));
    // The size is read back in single precision: 0.01 MB is 10485.76 bytes.
    EXPECT_EQ(NoSpaceMessage("0.01", 0),
              Gbk("错误提示：安装需要10.24KB当前选择位置剩余0Byte\r\n剩余空间不足，请更换安装位置"));
}

}  // namespace
}  // namespace qinglan
