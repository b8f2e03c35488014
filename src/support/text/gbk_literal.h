// The program's own texts are GBK byte strings, while its source files are
// UTF-8. Every Chinese literal goes through Gbk(), which converts it once and
// keeps the result for the rest of the run.
#pragma once

#include "support/text/text_types.h"

namespace qinglan {

// `utf8Literal` must be a string literal (its address is the cache key).
const Text& Gbk(const char* utf8Literal);

// Conversions at the boundary to the UTF-8 world (Qt, the file system, the
// script engine): a GBK text to UTF-8 and back. Used where no Part routine
// names the conversion.
std::string GbkToUtf8(const Text& gbk);
Text Utf8ToGbk(std::string_view utf8);

}  // namespace qinglan
