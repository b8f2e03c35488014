#include "resolvers/yiersan_signer.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>

#include "base/leading_number.h"
#include "base/text_ops.h"
#include "platform/runtime/random_generator.h"
#include "support/text/crc32_text.h"
#include "support/text/random_fraction_text.h"
#include "support/text/text_cutting.h"

namespace qinglan {
namespace {

// The letter of each decimal digit in the key's spelling of the date: the
// first ten entries of the API's letter list
// "a,d,e,f,g,h,l,m,y,i,j,n,o,p,k,q,r,s,t,u,b,c,v,w,s,z".
constexpr char kDigitLetters[] = "adefghlmyi";

// The random fraction as the API counts it: a single-precision number times
// 10^7, rounded down (so a fraction that rounds to 1.0f gives 10000000).
Text RandomNumberText(const Text& randomFraction) {
    const auto single = static_cast<float>(LeadingNumber(TextView(randomFraction)));
    return std::to_string(static_cast<long long>(std::floor(static_cast<double>(single) * 1e7)));
}

// yyyyMMddHHmm of the local time.
Text DateDigits(LocalTime time) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss clock{time - day};
    const auto two = [](long long value) { return PadLeftWithZeros(std::to_string(value), 2); };
    return std::to_string(static_cast<int>(date.year())) + two(static_cast<unsigned>(date.month())) +
           two(static_cast<unsigned>(date.day())) + two(clock.hours().count()) + two(clock.minutes().count());
}

Text SpeltInLetters(const Text& digits) {
    Text letters;
    for (const char digit : digits) letters += kDigitLetters[digit - '0'];
    return letters;
}

}  // namespace

Text SignYiErSanUrl(const Text& url) {
    const Text randomFraction = JScriptRandomText();
    return SignYiErSanUrl(url, CurrentLocalTime(), randomFraction);
}

Text SignYiErSanUrl(const Text& url, LocalTime time, const Text& randomFraction) {
    const Text random = RandomNumberText(randomFraction);
    const Text timeStamp = UnixTimestampText(time, true);
    const Text key = Crc32Text(SpeltInLetters(DateDigits(time)));
    const Text path = TextRightOf(ReplaceAll(TextView(url), "//", ""), "/", -1);
    const Text signature = Crc32Text(timeStamp + "|" + random + "|/" + path + "|web|3|" + key);
    return Text(TextView(url)) + "?" + key + "=" + timeStamp + "-" + random + "-" + signature;
}

Text NewUuidV4Text() {
    static constexpr char kTemplate[] = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    Text uuid;
    for (const char c : std::string_view(kTemplate)) {
        platform::SeedRandom();
        if (c == 'x') {
            uuid += kHexDigits[platform::RandomInt(0, 15)];
        } else if (c == 'y') {
            uuid += kHexDigits[platform::RandomInt(8, 11)];
        } else {
            uuid += c;
        }
    }
    return uuid;
}

}  // namespace qinglan
