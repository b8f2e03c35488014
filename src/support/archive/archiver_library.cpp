#include "support/archive/archiver_library.h"

#include "base/text.h"

// The archiver library's image, put into the program's data at build time.
extern "C" const unsigned char carried_archiver_image_begin[];
extern "C" const unsigned char carried_archiver_image_end[];

namespace qinglan {

InMemoryDll* ArchiverLibrary = nullptr;

bool LoadArchiverDll() {
    // Mapped from a fresh copy that is released at once: the mapping keeps
    // nothing of the bytes it came from.
    const ByteArray image(carried_archiver_image_begin, carried_archiver_image_end);
    ArchiverLibrary = LoadDllFromMemory(image.data(), image.size());
    return ArchiverLibrary != nullptr;
}

void UnloadArchiverDll() { FreeInMemoryDll(ArchiverLibrary); }

}  // namespace qinglan
