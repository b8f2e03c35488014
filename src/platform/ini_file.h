// Settings files in the INI form: "[section]" lines, each followed by
// "key=value" lines. Names and values are GBK texts and the file's bytes are
// kept as they are; lines end in CR LF (LF alone is read as well).
//
// Section and key names compare with ASCII letters folded (never inside a
// double-byte character); blanks and tabs around names and values are
// dropped, and one pair of matching quotes around a value is removed. Lines
// beginning with ";" or "#" are comments.
#pragma once

#include "base/text.h"

namespace qinglan::platform {

// The value of `key` in `[section]` of the file at the GBK path; `defaultValue`
// when the file, the section or the key is missing. The first matching section
// and key count.
Text ReadIniText(const Text& path, const Text& section, const Text& key, const Text& defaultValue = {});

// Sets `key` in `[section]` to `value`: the key's line is replaced, or the key
// is added at the end of its section, or the section is added at the end of the
// file (which is created when missing; its folder must exist). The file is
// replaced as a whole, so a failed write leaves the old one. False when it
// cannot be written, or when a name or the value holds a line break, a key holds
// "=", a section holds "]", or a name is empty: such a value would change the
// file's other entries; and when a key begins with "#", ";" or "[", whose line
// would read as a comment or a section. A value that reading would change
// (blanks or tabs around it, or quotes around it) is written inside a pair of
// quotes, so that it reads back as it was given.
bool WriteIniText(const Text& path, const Text& section, const Text& key, const Text& value);

}  // namespace qinglan::platform
