// Turning the "\u" escapes of a JSON reply into plain text.
#pragma once

#include "base/text.h"

namespace qinglan {

// The text with every "\uXXXX" (and "%XX", "%uXXXX") turned into its
// character, read the way a single-quoted script string followed by the
// script's unescape() reads it: so "\/" gives "/" and "\\" one backslash.
// CR LF pairs and apostrophes come back as they were. When the script cannot
// read the text, the result is StreamBytesToText of the prepared text.
Text DecodeUnicodeEscapes(const Text& text);

// The bytes read as UTF-16LE units and converted to GBK; "" for no bytes.
Text StreamBytesToText(const ByteArray& bytes);

}  // namespace qinglan
