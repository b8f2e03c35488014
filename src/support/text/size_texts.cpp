#include "support/text/size_texts.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#include "base/gbk.h"
#include "base/number_text.h"
#include "platform/disk_space.h"

namespace qinglan {
namespace {

constexpr double kTolerance = 0.0000001;
constexpr double kBytesPerMb = 1048576.0;

// The program's one way to write a floating-point number: "%.13g".
Text NumberText(double value) { return GeneralNumberText(value, 13); }

// A floating-point value as an integer: truncated toward zero, 0 for what is
// no finite number or does not fit.
std::int64_t TruncateToInt64(double value) {
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) return 0;
    return static_cast<std::int64_t>(value);
}

}  // namespace

LocalTime CurrentLocalTime() {
    using namespace std::chrono;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const local_days day{year{local.tm_year + 1900} / (local.tm_mon + 1) / local.tm_mday};
    return day + hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec};
}

Text FormatByteSize(double bytes) {
    static const char* const kUnits[] = {"Byte", "KB", "MB", "GB", "TB", "PB"};
    double v = std::isnan(bytes) ? 0.0 : bytes;
    if (v - 1024 < -kTolerance) return NumberText(v) + kUnits[0];
    int unit = 0;
    // Stopping at the sixth division keeps an infinite count from looping forever;
    // it is "MaxSize" from there on either way.
    do {
        v /= 1024;
        ++unit;
    } while (v - 1024 >= -kTolerance && unit < 6);
    if (unit >= 6) return "MaxSize";
    // Two decimals, half away from zero; the tiny addend absorbs binary
    // representation error such as 1.005 * 100 = 100.49999...
    const double scaled = v * 100 + 0.0000000000010;
    double whole = std::trunc(scaled);
    if (scaled - whole >= 0.5) whole += 1;
    return NumberText(whole / 100) + kUnits[unit];
}

std::int64_t FileSizeOnDisk(const Text& path) {
    std::uint32_t high = 0;
    const std::string native = GbkToUtf8(path);
    const std::uint32_t low = platform::GetCompressedFileSizeA(native.c_str(), &high);
    // All ones with a zero high part is the failure value, unless the query
    // succeeded (a file of exactly 4 GiB - 1 bytes).
    if (low == platform::kInvalidFileSize && high == 0 && errno != 0) return 0;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

bool GetDiskSpaceMb(const Text& folder, std::int64_t& usedMb, std::int64_t& freeMb, std::int64_t& totalMb) {
    std::uint64_t available = 0, total = 0, free = 0;
    const std::string native = GbkToUtf8(folder);
    if (!platform::GetDiskFreeSpaceExA(native.empty() ? nullptr : native.c_str(), &available, &total, &free)) {
        usedMb = freeMb = totalMb = 0;
        return false;
    }
    usedMb = TruncateToInt64((static_cast<double>(total) - static_cast<double>(available)) / kBytesPerMb);
    freeMb = TruncateToInt64(static_cast<double>(free) / kBytesPerMb);
    totalMb = TruncateToInt64(static_cast<double>(total) / kBytesPerMb);
    return true;
}

Text UnixTimestampText(std::optional<LocalTime> time, bool tenDigits, bool padToTen) {
    using namespace std::chrono;
    static constexpr LocalTime kBase = local_days{year{1970} / 1 / 1} + hours{8};
    const LocalTime t = time ? *time : CurrentLocalTime();
    // The count runs on past 2038 rather than wrapping to a negative number.
    Text s = std::to_string((t - kBase).count());
    if (padToTen) s = PadLeftWithZeros(s, 10);
    if (tenDigits) return s.substr(0, 10);
    return s + "000";  // the millisecond field of a whole-second time
}

Text PadLeftWithZeros(const Text& text, long long width) {
    const std::string_view value = TextView(text);
    const long long missing = width - static_cast<long long>(value.size());
    if (missing <= 0) return Text(value);
    Text padded(static_cast<size_t>(missing), '0');
    padded.append(value);
    return padded;
}

}  // namespace qinglan
