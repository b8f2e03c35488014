// Code-page conversions in the manner of MultiByteToWideChar and
// WideCharToMultiByte, over the conversions of base/gbk.h: the text routines
// of support/text count and size their buffers through these two calls.
//
// Code page 936 and the ANSI code page (0) are GB18030, whose one- and
// two-byte characters are GBK's own, so every GBK text converts unchanged.
// 65001 is UTF-8. Any other code page is refused (result 0).
//
// A source length of -1 means "up to and including the terminating zero"; the
// terminator is then converted and counted too. With a null destination (or a
// destination size of 0) the call returns the size that the result needs.
// A destination that is too small gives 0, as the Windows calls do.
// Bytes that are no character of the source code page become U+FFFD; characters
// that the target cannot hold become "?".
#pragma once

namespace qinglan::platform {

constexpr unsigned kCodePageAnsi = 0;
constexpr unsigned kCodePageGbk = 936;
constexpr unsigned kCodePageUtf8 = 65001;

int MultiByteToWideChar(unsigned codePage, unsigned flags, const char* source, int sourceLength, char16_t* destination,
                        int destinationUnits);

int WideCharToMultiByte(unsigned codePage, unsigned flags, const char16_t* source, int sourceLength, char* destination,
                        int destinationBytes, const char* defaultChar, bool* usedDefaultChar);

}  // namespace qinglan::platform
