#include "base/gbk.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace qinglan {
namespace {

// UTF-16LE bytes are copied into char16_t units as they are.
static_assert(std::endian::native == std::endian::little);

// iconv descriptors are costly to open and not shareable between threads, so
// every thread keeps one per direction and charset.
class Converter {
public:
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter() {
        if (handle_ != reinterpret_cast<iconv_t>(-1)) iconv_close(handle_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input. An undecodable input unit is replaced by
    // `replacement` (already in the target encoding) and skipped.
    std::string Run(const char* input, size_t inputBytes, size_t badUnitBytes, std::string_view replacement) {
        std::string output;
        if (handle_ == reinterpret_cast<iconv_t>(-1)) return output;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        char buffer[4096];
        char* in = const_cast<char*>(input);
        size_t inLeft = inputBytes;
        while (inLeft > 0) {
            char* out = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = iconv(handle_, &in, &inLeft, &out, &outLeft);
            output.append(buffer, static_cast<size_t>(out - buffer));
            if (result != static_cast<size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (a sequence cut short at the end): replace one unit.
            const size_t skip = inLeft < badUnitBytes ? inLeft : badUnitBytes;
            output.append(replacement);
            in += skip;
            inLeft -= skip;
            iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        }
        return output;
    }

private:
    iconv_t handle_;
};

Converter& ToUtf16Converter(Charset from) {
    thread_local Converter fromGbk("UTF-16LE", "GB18030");
    thread_local Converter fromUtf8("UTF-16LE", "UTF-8");
    return from == Charset::Utf8 ? fromUtf8 : fromGbk;
}

Converter& FromUtf16Converter(Charset to) {
    thread_local Converter toGbk("GB18030", "UTF-16LE");
    thread_local Converter toUtf8("UTF-8", "UTF-16LE");
    return to == Charset::Utf8 ? toUtf8 : toGbk;
}

}  // namespace

std::u16string ToUtf16(std::string_view bytes, Charset charset) {
    if (bytes.empty()) return {};
    static constexpr char kReplacement[] = {'\xFD', '\xFF'};  // U+FFFD, little-endian
    const std::string units =
        ToUtf16Converter(charset).Run(bytes.data(), bytes.size(), 1, std::string_view(kReplacement, 2));
    std::u16string result(units.size() / 2, u'\0');
    std::memcpy(result.data(), units.data(), result.size() * 2);
    return result;
}

std::string FromUtf16(std::u16string_view units, Charset charset) {
    if (units.empty()) return {};
    return FromUtf16Converter(charset).Run(reinterpret_cast<const char*>(units.data()), units.size() * 2, 2, "?");
}

std::string GbkToUtf8(const Text& gbk) { return FromUtf16(ToUtf16(TextView(gbk), Charset::Gbk), Charset::Utf8); }

Text Utf8ToGbk(std::string_view utf8) { return FromUtf16(ToUtf16(utf8, Charset::Utf8), Charset::Gbk); }

const Text& Gbk(const char* utf8Literal) {
    static std::mutex mutex;
    static std::unordered_map<const char*, Text> converted;
    std::lock_guard lock(mutex);
    auto [it, inserted] = converted.try_emplace(utf8Literal);
    if (inserted) it->second = Utf8ToGbk(utf8Literal);
    return it->second;  // unordered_map never moves its elements
}

}  // namespace qinglan
