// The signature query that the "一二三" web API expects on its URLs, and the
// version-4 UUID its login id is made from.
#pragma once

#include "base/text.h"
#include "support/text/size_texts.h"

namespace qinglan {

// The URL followed by "?", the key, "=" and the time stamp, the random number
// and the signature joined by "-": the key is the CRC-32 text of the local
// date and time (yyyyMMddHHmm) spelt in letters, the signature the CRC-32
// text of the time stamp, the random number, the URL's path, "web", "3" and
// the key. The random number comes from JScriptRandomText, the time from the
// clock.
Text SignYiErSanUrl(const Text& url);

// The same for a given local time and random fraction text (17 characters,
// "0." and digits), read as a single-precision number times 10^7, rounded down.
Text SignYiErSanUrl(const Text& url, LocalTime time, const Text& randomFraction);

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx" with every x an upper-case hex digit
// and y one of 8, 9, A, B; the random generator is seeded afresh for every
// character.
Text NewUuidV4Text();

}  // namespace qinglan
