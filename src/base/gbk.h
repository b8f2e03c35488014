// The program's own texts are GBK byte strings, while its source files, Qt, the
// file system and the script engine speak UTF-8. This is the one place where
// texts change encoding; every other conversion is built on it.
//
// GBK is read and written as GB18030, whose one- and two-byte characters are
// GBK's own, so every GBK text converts unchanged.
#pragma once

#include <string>
#include <string_view>

#include "base/text.h"

namespace qinglan {

// Every Chinese literal of the program goes through Gbk(), which converts it
// once and keeps the result for the rest of the run. `utf8Literal` must be a
// string literal: its address is the cache key.
const Text& Gbk(const char* utf8Literal);

// A GBK text to UTF-8 and back, for the boundary to the UTF-8 world.
std::string GbkToUtf8(const Text& gbk);
Text Utf8ToGbk(std::string_view utf8);

enum class Charset { Gbk, Utf8 };

// The UTF-16 units of `bytes`, every byte converted (zero bytes too). A byte
// that begins no character of the charset becomes U+FFFD.
std::u16string ToUtf16(std::string_view bytes, Charset charset);

// UTF-16 units in the charset, every unit converted (zero units too). A unit
// that the charset cannot hold, or a lone surrogate, becomes "?".
std::string FromUtf16(std::u16string_view units, Charset charset);

}  // namespace qinglan
