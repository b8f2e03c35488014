// Percent-encoding of form values.
#pragma once

#include "base/text.h"

namespace qinglan {

// The text's bytes percent-encoded for a form value: the GBK bytes, or with
// `asUtf8` the UTF-8 bytes of the same characters (see PercentEncode).
Text UrlEncode(const Text& text, bool keepMarks = false, bool asUtf8 = false);

// "-", ".", digits and ASCII letters stay, a space becomes "+", a zero byte is
// dropped, and with `keepMarks` so do "'", "(", ")" and "*"; every other byte
// becomes "%" and two upper-case hex digits ("_" and "~" included).
Text PercentEncode(const ByteArray& bytes, bool keepMarks);

}  // namespace qinglan
