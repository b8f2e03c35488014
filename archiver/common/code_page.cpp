/*
 * Converts text between GB18030 and UTF-8 through iconv, and checks whether text is well-formed
 * UTF-8. Pure ASCII passes through unchanged without touching iconv. A failed conversion hands
 * back the input bytes. TextConverter keeps one iconv handle for many texts and resets its shift
 * state before each conversion.
 */
#include "common/code_page.h"

#include <cerrno>

namespace archiver {
namespace {

bool IsAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Opens a converter for this one call; when conversion fails, the caller gets the original bytes
// back.
std::string Convert(std::string_view text, const char* from, const char* to) {
    if (IsAscii(text)) return std::string(text);
    TextConverter converter(from, to);
    std::string out;
    return converter.Convert(text, out) ? out : std::string(text);
}

}  // namespace

bool IsUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The length a lead byte announces, and the range its first
        // continuation byte must keep to (which rules out overlong forms,
        // surrogates and values past U+10FFFF).
        size_t length = 0;
        // Example: after lead 0xED the second byte must lie in 0x80–0x9F, so ED A0 80, which would
        // encode a surrogate, is rejected.
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text counts as malformed.
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
        }
        i += length;
    }
    return true;
}

TextConverter::TextConverter(const char* from, const char* to) : converter_(::iconv_open(to, from)) {}

TextConverter::~TextConverter() {
    if (converter_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(converter_);
}

bool TextConverter::Convert(std::string_view text, std::string& out) {
    if (IsAscii(text)) {
        out.assign(text);
        return true;
    }
    if (converter_ == reinterpret_cast<iconv_t>(-1)) return false;
    ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);  // a fresh start after an earlier failure
    // The buffer allows four output bytes per input byte plus slack. If that is not enough, iconv
    // reports an error or leaves input unread, and the conversion fails.
    std::string converted(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* at = converted.data();
    size_t outLeft = converted.size();
    const size_t result = ::iconv(converter_, &in, &inLeft, &at, &outLeft);
    // Any iconv error or leftover input counts as failure and leaves `out` untouched.
    if (result == static_cast<size_t>(-1) || inLeft != 0) return false;
    // Trims the buffer to the bytes iconv actually wrote.
    converted.resize(converted.size() - outLeft);
    out = std::move(converted);
    return true;
}

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "GB18030", "UTF-8"); }
std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "UTF-8", "GB18030"); }

}  // namespace archiver
