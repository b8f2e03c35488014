// Checked reading of an ELF x86-64 shared-object image for the in-memory
// loader. Every offset, size and table is tested against the bytes that are
// really there before anything is read through it, so a truncated or lying
// image is refused instead of being followed out of bounds.
#pragma once

#include <elf.h>

#include <cstddef>
#include <cstdint>

namespace qinglan {

// The most PT_LOAD segments an image may have; real libraries have four or five.
inline constexpr int kMaxElfLoadSegments = 16;
// The largest span of memory an image may ask for.
inline constexpr std::uint64_t kMaxElfImageSpan = 1ull << 30;

struct ElfLoadSegment {
    std::uint64_t address;     // link-time virtual address
    std::uint64_t memorySize;  // bytes in memory (the tail past fileSize is zero)
    std::uint64_t fileOffset;
    std::uint64_t fileSize;
    std::uint32_t flags;  // PF_R, PF_W, PF_X
};

// Where the image wants its segments, from its program headers.
struct ElfLayout {
    ElfLoadSegment loads[kMaxElfLoadSegments];
    int loadCount;
    std::uint64_t low;   // preferred base: the first PT_LOAD address, rounded down to a page
    std::uint64_t span;  // bytes from low to the end of the last PT_LOAD, rounded up to a page
    std::uint64_t dynamicAddress, dynamicSize;
    std::uint64_t relroAddress, relroSize;  // 0 size: no read-only-after-relocation region
};

// Tests the identification (ELF, 64-bit, little-endian, x86-64, shared
// object) and reads the program headers. Refuses an image that needs
// thread-local storage or a program interpreter (an executable), that has no
// dynamic table, or whose segments lie outside the image, overlap, run
// backwards or add up to an implausible span.
bool ReadElfLayout(const unsigned char* image, std::size_t length, std::size_t pageSize, ElfLayout& layout);

// The tables of the dynamic section, read from the mapped copy. Addresses are
// link-time addresses; `At` turns them into pointers inside the mapping.
struct ElfDynamicTables {
    static constexpr int kMaxNeeded = 32;
    std::uint64_t needed[kMaxNeeded];  // string-table offsets of the DT_NEEDED names, in order
    int neededCount;
    const char* strings;
    std::uint64_t stringsSize;
    const Elf64_Sym* symbols;
    std::uint64_t symbolCount;
    const Elf64_Rela* relocations;  // DT_RELA
    std::uint64_t relocationCount;
    const Elf64_Rela* pltRelocations;  // DT_JMPREL
    std::uint64_t pltRelocationCount;
    const std::uint16_t* symbolVersions;  // DT_VERSYM, may be null
    std::uint64_t versionNeeds;           // link address of DT_VERNEED, 0 if none
    std::uint64_t versionNeedCount;
    std::uint64_t init, fini;  // link addresses, 0 if none
    std::uint64_t initArray, initArrayCount;
    std::uint64_t finiArray, finiArrayCount;
};

// Reads the dynamic table of an image mapped at `mapped` (the mapping of
// layout.low). Refuses tables outside the mapping, entry sizes other than
// the x86-64 ones, REL (not RELA) tables, packed relative relocations,
// pre-initialisation arrays and static thread-local storage.
bool ReadElfDynamic(const unsigned char* mapped, const ElfLayout& layout, ElfDynamicTables& tables);

// The zero-terminated text at `offset` of the string table, or null when it
// does not lie (with its terminator) inside the table.
const char* ElfString(const ElfDynamicTables& tables, std::uint64_t offset);

// The version name (such as "GLIBC_2.14") that the image requires for
// symbol `index`, or null when the symbol asks for no particular version.
const char* ElfRequiredVersion(const unsigned char* mapped, const ElfLayout& layout, const ElfDynamicTables& tables,
                               std::uint64_t index);

// True when [address, address + size) lies inside the image's span.
bool ElfSpanHolds(const ElfLayout& layout, std::uint64_t address, std::uint64_t size);

}  // namespace qinglan
