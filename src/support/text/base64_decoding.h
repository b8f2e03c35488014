// Base64 text to bytes, group by group, tolerant of what does not belong.
#pragma once

#include "base/text.h"

namespace qinglan {

// Spaces (ASCII and full-width) and CR LF pairs are dropped first; then every
// group of four characters gives three bytes. A character outside the RFC 4648
// alphabet (such as "=") ends its group: its raw byte stands in its place and
// the places after it keep what the previous group left there. After the last
// group, one byte more than its unread places is cut, so "QQ==" gives "A" and
// a missing tail decodes as zero bytes, which `trimTrailingZeros` removes.
// The pending window messages run after every group.
ByteArray Base64Decode(const Text& text, bool trimTrailingZeros = false);

// The bytes without the zero bytes at their end.
ByteArray TrimTrailingZeros(const ByteArray& bytes);

}  // namespace qinglan
