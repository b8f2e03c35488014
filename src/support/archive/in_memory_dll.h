// Maps a shared library straight from bytes in memory, the way the system's
// loader maps a library file, finds its exports and unmaps it again. The
// images are ELF x86-64 shared objects; the program uses it for the archiver
// library it carries in its own data, which never touches the disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/archive/elf_image.h"

namespace qinglan {

// One mapped library. Allocated by LoadDllFromMemory, released by
// FreeInMemoryDll.
struct InMemoryDll {
    // The loader's copy of the image's ELF header (followed by its program
    // headers); the carried image is not needed once the mapping exists.
    const Elf64_Ehdr* headers;
    // The start of the one reservation that holds the whole image.
    unsigned char* codeBase;
    // The system loader's handles of the libraries the image needs, in the
    // order of its DT_NEEDED entries: a heap array created zero-filled with
    // room for one handle and grown by one entry for each library.
    void** handles;
    int handleCount;
    // 1 once the attach call (the image's initialisers) has run.
    int initialised;

    // What the ELF form needs beyond that: its segments, with where the image
    // wanted to sit (layout.low) and how much was reserved (layout.span), and
    // its dynamic tables for the later steps.
    ElfLayout layout;
    ElfDynamicTables tables;
};

// Maps the `length` bytes at `image`. Null when the image is not an ELF
// x86-64 shared object, when it lies about its own extent, needs thread-local
// storage, or when a library or symbol it needs cannot be found; whatever was
// obtained up to the failure is released again.
InMemoryDll* LoadDllFromMemory(const void* image, std::size_t length);

// Gives each segment the access its flags ask for, and makes the
// read-only-after-relocation region read-only. A step of LoadDllFromMemory.
void ProtectMappedSections(InMemoryDll* dll);

// The address of the export `name` (compared byte for byte, so letter case
// matters), or 0 when the image exports nothing of that name.
std::uintptr_t GetInMemoryDllProc(const InMemoryDll* dll, const char* name);

// Runs the detach call (the image's finalisers) when the attach call ran,
// releases the needed libraries, the reservation and the record. Null does
// nothing.
void FreeInMemoryDll(InMemoryDll* dll);

}  // namespace qinglan
