/*
 * Converts text between GB18030 and UTF-8 with iconv; both directions share one helper, which
 * returns the input unchanged when it is pure ASCII, when iconv cannot open the pair, or when the
 * input does not convert whole.
 */
#include "code_page.h"

#include <iconv.h>

#include <cerrno>

namespace archiver {
namespace {

std::string Convert(std::string_view text, const char* from, const char* to) {
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii) return std::string(text);
    iconv_t converter = ::iconv_open(to, from);
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    // Four output bytes per input byte, plus four, give one iconv call room for the whole result;
    // any input left over makes the function return the text as given.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* at = out.data();
    size_t outLeft = out.size();
    const size_t result = ::iconv(converter, &in, &inLeft, &at, &outLeft);
    ::iconv_close(converter);
    if (result == static_cast<size_t>(-1) || inLeft != 0) return std::string(text);
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::string GbkToUtf8(std::string_view gbk) { return Convert(gbk, "GB18030", "UTF-8"); }
std::string Utf8ToGbk(std::string_view utf8) { return Convert(utf8, "UTF-8", "GB18030"); }

}  // namespace archiver
