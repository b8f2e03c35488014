// The folders the user names in the folder boxes: whether one can take the
// program's files, and the paths of names inside one.
#pragma once

#include "base/text.h"

namespace qinglan {

// Makes the folder (and its missing parents, rwxr-xr-x at most) and checks
// that a file can be written in it, by writing and removing a probe file.
// False for an empty text, for a relative path (it would name a folder under
// whatever folder the program was started in) and for a folder that cannot be
// made or written.
[[nodiscard]] bool MakeUsableFolder(const Text& folder);

// True when the folder's name reaches the engine, the archiver's command and
// the start of the installed program exactly as it is. The engine takes every
// character (a "\", a line end or a tab included) as JSON string content, and
// a program starts with its path as one argument; the archiver's command
// cannot carry a double quote.
[[nodiscard]] bool IsCarriedAsTyped(const Text& folder);

// True when the folder is `outer` or lies inside it, links followed (the
// parts that do not exist yet are taken as written).
[[nodiscard]] bool IsWithinFolder(const Text& folder, const Text& outer);

// The folder's text with exactly one "/" at its end ("/" stays "/").
Text WithOneSeparator(const Text& folder);

// A name inside a folder: the two with exactly one "/" between them, whether
// or not the folder ends with one or the name starts with one. The name alone
// when the folder is empty.
Text PathInFolder(const Text& folder, const Text& name);

}  // namespace qinglan
