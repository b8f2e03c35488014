#include "support/text/size_texts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "base/gbk.h"
#include "platform/disk_space.h"

namespace qinglan {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

TEST(FormatByteSize, Table) {
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0Byte"},
        {1023, "1023Byte"},
        {1023.5, "1023.5Byte"},
        {1024, "1KB"},
        {1025, "1KB"},
        {1535, "1.5KB"},
        {1536, "1.5KB"},
        {1048575, "1024KB"},  // stops below 1024 KB, rounding then reaches 1024
        {1048576, "1MB"},
        {5000000, "4.77MB"},
        {4294967296.0, "4GB"},
        {std::pow(1024.0, 5), "1PB"},
        {std::pow(1024.0, 5) * 1023.99, "1023.99PB"},
        {std::pow(1024.0, 6) - 1e6, "MaxSize"},  // within the tolerance of 1024 PB
        {std::pow(1024.0, 6), "MaxSize"},
        {1e30, "MaxSize"},
        {INFINITY, "MaxSize"},
        {NAN, "0Byte"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatByteSize(c.bytes), c.text) << c.bytes;
}

TEST(PadLeftWithZeros, Widths) {
    EXPECT_EQ(PadLeftWithZeros("7", 2), "07");
    EXPECT_EQ(PadLeftWithZeros("12", 2), "12");
    EXPECT_EQ(PadLeftWithZeros("345", 2), "345");
    EXPECT_EQ(PadLeftWithZeros("", 3), "000");
    EXPECT_EQ(PadLeftWithZeros("5", -1), "5");
}

LocalTime At(int y, unsigned m, unsigned d, int h, int min, int s) {
    return local_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

TEST(UnixTimestampText, CountsFromEightOClockLocal) {
    // The base is the local reading 1970-01-01 08:00:00, whatever the zone.
    EXPECT_EQ(UnixTimestampText(At(1970, 1, 1, 8, 0, 0)), "0000");
    EXPECT_EQ(UnixTimestampText(At(2001, 9, 9, 9, 46, 40)), "1000000000000");
    EXPECT_EQ(UnixTimestampText(At(2001, 9, 9, 9, 46, 40), true), "1000000000");
    EXPECT_EQ(UnixTimestampText(At(2038, 1, 19, 11, 14, 7), true), "2147483647");
    // Past 2038 the count goes on instead of wrapping.
    EXPECT_EQ(UnixTimestampText(At(2038, 1, 19, 11, 14, 8), true), "2147483648");
    // Padding to ten for times before 2001-09-09.
    EXPECT_EQ(UnixTimestampText(At(1970, 1, 1, 8, 0, 42), true, true), "0000000042");
    EXPECT_EQ(UnixTimestampText(At(1970, 1, 1, 8, 0, 42), false, true), "0000000042000");
    EXPECT_EQ(UnixTimestampText(At(1970, 1, 1, 8, 0, 42), true), "42");
}

// Runs the clock in a given zone for the rest of one test.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old, hadOld_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (hadOld_)
            setenv("TZ", saved_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string saved_;
    bool hadOld_ = false;
};

TEST(UnixTimestampText, IsUnixTimeWhereTheClockRunsAtUtcPlusEight) {
    ZoneScope zone("CST-8");
    const long long before = std::time(nullptr);
    const Text thirteen = UnixTimestampText();
    const Text ten = UnixTimestampText(std::nullopt, true);
    const long long after = std::time(nullptr);
    ASSERT_EQ(thirteen.size(), 13u);
    EXPECT_EQ(thirteen.substr(10), "000");
    ASSERT_EQ(ten.size(), 10u);
    for (const Text& seconds : {thirteen.substr(0, 10), ten}) {
        EXPECT_GE(std::stoll(seconds), before);
        EXPECT_LE(std::stoll(seconds), after);
    }
}

TEST(UnixTimestampText, ElsewhereIsOffByTheZoneDifference) {
    ZoneScope zone("UTC0");
    const long long before = std::time(nullptr);
    const long long value = std::stoll(UnixTimestampText(std::nullopt, true));
    const long long after = std::time(nullptr);
    EXPECT_GE(value, before - 8 * 3600);
    EXPECT_LE(value, after - 8 * 3600);
}

class SizeOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(QINGLAN_TEST_OUTPUT_DIR) / ("size_texts_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    Text GbkPath(const std::string& name) const { return Utf8ToGbk((folder_ / name).string()); }
    fs::path folder_;
};

TEST_F(SizeOnDisk, FileSizes) {
    std::ofstream(folder_ / "五字节.txt", std::ios::binary) << "12345";  // a GBK path at the boundary
    EXPECT_EQ(FileSizeOnDisk(GbkPath("五字节.txt")), 5);
    EXPECT_EQ(FileSizeOnDisk(GbkPath("missing.txt")), 0);
    EXPECT_EQ(FileSizeOnDisk(""), 0);

    // A sparse file of 5 GiB takes far less than its length; the high part counts.
    const fs::path sparse = folder_ / "sparse.bin";
    std::ofstream(sparse, std::ios::binary).put('x');
    fs::resize_file(sparse, 5ull << 30);
    const std::int64_t onDisk = FileSizeOnDisk(GbkPath("sparse.bin"));
    EXPECT_GT(onDisk, 0);
    EXPECT_LT(onDisk, 1 << 24);

    std::uint32_t high = 7;
    EXPECT_EQ(platform::GetCompressedFileSizeA((folder_ / "missing").c_str(), &high), platform::kInvalidFileSize);
    EXPECT_EQ(high, 0u);
}

TEST_F(SizeOnDisk, DiskSpaceOfAFolderAndOfAMissingOne) {
    std::int64_t used = -1, free = -1, total = -1;
    ASSERT_TRUE(GetDiskSpaceMb(Utf8ToGbk(folder_.string()), used, free, total));
    std::uint64_t available = 0, totalBytes = 0, freeBytes = 0;
    ASSERT_TRUE(platform::GetDiskFreeSpaceExA(folder_.c_str(), &available, &totalBytes, &freeBytes));
    EXPECT_EQ(total, static_cast<std::int64_t>(totalBytes / 1048576));
    EXPECT_GT(total, 0);
    EXPECT_GE(free, 0);
    EXPECT_LE(free, total);
    EXPECT_LE(used, total);
    // Free space moves while the test runs; "used" is total less what the user may use.
    EXPECT_NEAR(static_cast<double>(used), static_cast<double>(totalBytes - available) / 1048576, 64);

    // A folder that does not exist yet is answered by its nearest existing parent.
    std::int64_t usedMissing = 0, freeMissing = 0, totalMissing = 0;
    ASSERT_TRUE(GetDiskSpaceMb(Utf8ToGbk((folder_ / "未建/a/b").string()), usedMissing, freeMissing, totalMissing));
    EXPECT_EQ(totalMissing, total);
    // So is a path through a file.
    std::ofstream(folder_ / "file") << "x";
    ASSERT_TRUE(GetDiskSpaceMb(Utf8ToGbk((folder_ / "file/below").string()), usedMissing, freeMissing, totalMissing));
    EXPECT_EQ(totalMissing, total);
    // The empty path asks about the current folder.
    EXPECT_TRUE(GetDiskSpaceMb("", usedMissing, freeMissing, totalMissing));
    EXPECT_GT(totalMissing, 0);
}

TEST_F(SizeOnDisk, UnanswerableFolderFailsAndClearsTheOutputs) {
    // A symbolic-link loop is no missing folder: the walk upwards stops there.
    fs::create_symlink("loop", folder_ / "loop");
    std::int64_t used = 5, free = 5, total = 5;
    EXPECT_FALSE(GetDiskSpaceMb(Utf8ToGbk((folder_ / "loop/inner").string()), used, free, total));
    EXPECT_EQ(used, 0);
    EXPECT_EQ(free, 0);
    EXPECT_EQ(total, 0);
}

}  // namespace
}  // namespace qinglan
