// The command text and the output text are in the program's code page (GBK,
// taken as its superset GB18030); file names on this system are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace archiver {

// Both give the text back unchanged when it cannot be converted.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace archiver
