// The command text and the output text are in the program's code page (GBK,
// taken as its superset GB18030); file names on this system are UTF-8.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace archiver {

// Both give the text back unchanged when it cannot be converted.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or
// values past U+10FFFF).
bool IsUtf8(std::string_view text);

// One converter for many texts (an archive's names): opened once.
class TextConverter {
public:
    TextConverter(const char* from, const char* to);
    ~TextConverter();
    TextConverter(const TextConverter&) = delete;
    TextConverter& operator=(const TextConverter&) = delete;

    // The text converted; false (and `out` untouched) when it cannot be.
    [[nodiscard]] bool Convert(std::string_view text, std::string& out);

private:
    iconv_t converter_;
};

}  // namespace archiver
