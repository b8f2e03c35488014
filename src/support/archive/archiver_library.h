// The archiver library the program carries in its own data: mapped from
// memory before an extraction, unmapped after a successful one.
#pragma once

#include "support/archive/in_memory_dll.h"

namespace qinglan {

// The mapping of the archiver library; null until LoadArchiverDll runs and
// after a failed mapping.
extern InMemoryDll* ArchiverLibrary;

// Maps the carried image into the process and keeps the mapping (or null) in
// ArchiverLibrary. A mapping held before is not released: it stays in the
// process. True when the image was mapped.
bool LoadArchiverDll();

// Releases ArchiverLibrary's mapping. The pointer keeps its value and must not
// be used again until the next LoadArchiverDll.
void UnloadArchiverDll();

}  // namespace qinglan
