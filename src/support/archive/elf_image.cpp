#include "support/archive/elf_image.h"

#include <algorithm>
#include <cstring>

namespace qinglan {
namespace {

// [offset, offset + size) inside [0, limit), without overflow.
bool Holds(std::uint64_t limit, std::uint64_t offset, std::uint64_t size) {
    return offset <= limit && size <= limit - offset;
}

std::uint64_t RoundDown(std::uint64_t value, std::uint64_t page) { return value & ~(page - 1); }

bool RoundUp(std::uint64_t value, std::uint64_t page, std::uint64_t& rounded) {
    if (value > UINT64_MAX - (page - 1)) return false;
    rounded = (value + page - 1) & ~(page - 1);
    return true;
}

template <typename T>
T Read(const unsigned char* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A link-time address range turned into a pointer inside the mapping, or null.
const unsigned char* Inside(const unsigned char* mapped, const ElfLayout& layout, std::uint64_t address,
                            std::uint64_t size) {
    if (!ElfSpanHolds(layout, address, size)) return nullptr;
    return mapped + (address - layout.low);
}

// The number of entries of the symbol table. The classic hash table states it
// (its chain count); the GNU table only implies it: the highest symbol any
// bucket reaches, followed along its chain to the entry that ends the chain.
bool CountSymbols(const unsigned char* mapped, const ElfLayout& layout, std::uint64_t hash, std::uint64_t gnuHash,
                  std::uint64_t& count) {
    if (hash) {
        const unsigned char* header = Inside(mapped, layout, hash, 8);
        if (!header) return false;
        count = Read<std::uint32_t>(header + 4);
        return true;
    }
    if (!gnuHash) {
        count = 0;
        return true;
    }
    const unsigned char* header = Inside(mapped, layout, gnuHash, 16);
    if (!header) return false;
    const std::uint32_t bucketCount = Read<std::uint32_t>(header);
    const std::uint32_t firstSymbol = Read<std::uint32_t>(header + 4);
    const std::uint32_t bloomWords = Read<std::uint32_t>(header + 8);
    const std::uint64_t bucketsAt = gnuHash + 16 + std::uint64_t{bloomWords} * 8;
    const unsigned char* buckets = Inside(mapped, layout, bucketsAt, std::uint64_t{bucketCount} * 4);
    if (!buckets) return false;
    std::uint32_t highest = 0;
    for (std::uint32_t i = 0; i < bucketCount; ++i) highest = std::max(highest, Read<std::uint32_t>(buckets + i * 4));
    if (highest < firstSymbol) {
        count = firstSymbol;
        return true;
    }
    const std::uint64_t chainsAt = bucketsAt + std::uint64_t{bucketCount} * 4;
    for (std::uint64_t symbol = highest;; ++symbol) {
        const unsigned char* link = Inside(mapped, layout, chainsAt + (symbol - firstSymbol) * 4, 4);
        if (!link) return false;
        if (Read<std::uint32_t>(link) & 1) {
            count = symbol + 1;
            return true;
        }
    }
}

}  // namespace

bool ElfSpanHolds(const ElfLayout& layout, std::uint64_t address, std::uint64_t size) {
    return address >= layout.low && Holds(layout.span, address - layout.low, size);
}

bool ReadElfLayout(const unsigned char* image, std::size_t length, std::size_t pageSize, ElfLayout& layout) {
    layout = ElfLayout{};
    if (!image || length < sizeof(Elf64_Ehdr)) return false;
    const auto header = Read<Elf64_Ehdr>(image);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
        header.e_ident[EI_DATA] != ELFDATA2LSB || header.e_ident[EI_VERSION] != EV_CURRENT ||
        header.e_machine != EM_X86_64 || header.e_type != ET_DYN)
        return false;
    if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
        !Holds(length, header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)))
        return false;

    bool haveDynamic = false;
    for (int i = 0; i < header.e_phnum; ++i) {
        const auto segment = Read<Elf64_Phdr>(image + header.e_phoff + i * sizeof(Elf64_Phdr));
        switch (segment.p_type) {
            case PT_LOAD: {
                if (segment.p_memsz == 0) break;
                if (layout.loadCount == kMaxElfLoadSegments) return false;
                if (segment.p_filesz > segment.p_memsz || !Holds(length, segment.p_offset, segment.p_filesz) ||
                    segment.p_vaddr > UINT64_MAX - segment.p_memsz)
                    return false;
                // Segments come in rising address order and do not overlap.
                if (layout.loadCount > 0) {
                    const auto& previous = layout.loads[layout.loadCount - 1];
                    if (segment.p_vaddr < previous.address + previous.memorySize) return false;
                }
                layout.loads[layout.loadCount++] = {segment.p_vaddr, segment.p_memsz, segment.p_offset,
                                                    segment.p_filesz, segment.p_flags};
                break;
            }
            case PT_DYNAMIC:
                haveDynamic = true;
                layout.dynamicAddress = segment.p_vaddr;
                layout.dynamicSize = segment.p_memsz;
                break;
            case PT_GNU_RELRO:
                layout.relroAddress = segment.p_vaddr;
                layout.relroSize = segment.p_memsz;
                break;
            case PT_TLS:     // thread-local storage needs the system loader's thread blocks
            case PT_INTERP:  // a program, not a library
                return false;
            default:
                break;
        }
    }
    if (layout.loadCount == 0 || !haveDynamic) return false;

    layout.low = RoundDown(layout.loads[0].address, pageSize);
    const auto& last = layout.loads[layout.loadCount - 1];
    std::uint64_t high = 0;
    if (!RoundUp(last.address + last.memorySize, pageSize, high)) return false;
    layout.span = high - layout.low;
    if (layout.span > kMaxElfImageSpan) return false;
    if (layout.dynamicSize < sizeof(Elf64_Dyn) || !ElfSpanHolds(layout, layout.dynamicAddress, layout.dynamicSize))
        return false;
    if (layout.relroSize && !ElfSpanHolds(layout, layout.relroAddress, layout.relroSize)) return false;
    return true;
}

bool ReadElfDynamic(const unsigned char* mapped, const ElfLayout& layout, ElfDynamicTables& tables) {
    tables = ElfDynamicTables{};
    std::uint64_t stringsAt = 0, symbolsAt = 0, symbolEntry = sizeof(Elf64_Sym), hash = 0, gnuHash = 0;
    std::uint64_t relaAt = 0, relaSize = 0, relaEntry = sizeof(Elf64_Rela), pltAt = 0, pltSize = 0;
    std::uint64_t pltKind = DT_RELA, versymAt = 0, initArraySize = 0, finiArraySize = 0;

    const unsigned char* dynamic = Inside(mapped, layout, layout.dynamicAddress, layout.dynamicSize);
    const std::uint64_t entries = layout.dynamicSize / sizeof(Elf64_Dyn);
    for (std::uint64_t i = 0; i < entries; ++i) {
        const auto entry = Read<Elf64_Dyn>(dynamic + i * sizeof(Elf64_Dyn));
        const std::uint64_t value = entry.d_un.d_val;
        switch (entry.d_tag) {
            case DT_NULL:
                i = entries;
                break;
            case DT_NEEDED:
                if (tables.neededCount == ElfDynamicTables::kMaxNeeded) return false;
                tables.needed[tables.neededCount++] = value;
                break;
            case DT_STRTAB:
                stringsAt = value;
                break;
            case DT_STRSZ:
                tables.stringsSize = value;
                break;
            case DT_SYMTAB:
                symbolsAt = value;
                break;
            case DT_SYMENT:
                symbolEntry = value;
                break;
            case DT_HASH:
                hash = value;
                break;
            case DT_GNU_HASH:
                gnuHash = value;
                break;
            case DT_RELA:
                relaAt = value;
                break;
            case DT_RELASZ:
                relaSize = value;
                break;
            case DT_RELAENT:
                relaEntry = value;
                break;
            case DT_JMPREL:
                pltAt = value;
                break;
            case DT_PLTRELSZ:
                pltSize = value;
                break;
            case DT_PLTREL:
                pltKind = value;
                break;
            case DT_VERSYM:
                versymAt = value;
                break;
            case DT_VERNEED:
                tables.versionNeeds = value;
                break;
            case DT_VERNEEDNUM:
                tables.versionNeedCount = value;
                break;
            case DT_INIT:
                tables.init = value;
                break;
            case DT_FINI:
                tables.fini = value;
                break;
            case DT_INIT_ARRAY:
                tables.initArray = value;
                break;
            case DT_INIT_ARRAYSZ:
                initArraySize = value;
                break;
            case DT_FINI_ARRAY:
                tables.finiArray = value;
                break;
            case DT_FINI_ARRAYSZ:
                finiArraySize = value;
                break;
            case DT_FLAGS:
                if (value & DF_STATIC_TLS) return false;
                break;
            // Forms this loader does not carry out: refuse rather than map half of the image.
            case DT_REL:
            case DT_RELSZ:
            case DT_PREINIT_ARRAY:
            case DT_PREINIT_ARRAYSZ:
            case DT_RELR:  // packed relative relocations
                return false;
            default:
                break;
        }
    }

    if (!stringsAt || !symbolsAt || symbolEntry != sizeof(Elf64_Sym) || relaEntry != sizeof(Elf64_Rela) ||
        pltKind != DT_RELA)
        return false;
    tables.strings = reinterpret_cast<const char*>(Inside(mapped, layout, stringsAt, tables.stringsSize));
    if (!tables.strings || tables.stringsSize == 0) return false;

    if (!CountSymbols(mapped, layout, hash, gnuHash, tables.symbolCount)) return false;
    const auto* symbols = Inside(mapped, layout, symbolsAt, tables.symbolCount * sizeof(Elf64_Sym));
    if (!symbols || tables.symbolCount > layout.span / sizeof(Elf64_Sym)) return false;
    tables.symbols = reinterpret_cast<const Elf64_Sym*>(symbols);

    if (relaSize % sizeof(Elf64_Rela) || pltSize % sizeof(Elf64_Rela)) return false;
    if (relaSize) {
        const auto* at = Inside(mapped, layout, relaAt, relaSize);
        if (!at) return false;
        tables.relocations = reinterpret_cast<const Elf64_Rela*>(at);
        tables.relocationCount = relaSize / sizeof(Elf64_Rela);
    }
    if (pltSize) {
        const auto* at = Inside(mapped, layout, pltAt, pltSize);
        if (!at) return false;
        tables.pltRelocations = reinterpret_cast<const Elf64_Rela*>(at);
        tables.pltRelocationCount = pltSize / sizeof(Elf64_Rela);
    }
    if (versymAt) {
        const auto* at = Inside(mapped, layout, versymAt, tables.symbolCount * 2);
        if (!at) return false;
        tables.symbolVersions = reinterpret_cast<const std::uint16_t*>(at);
    }
    if (initArraySize % 8 || finiArraySize % 8) return false;
    tables.initArrayCount = initArraySize / 8;
    tables.finiArrayCount = finiArraySize / 8;
    if (tables.initArrayCount && !ElfSpanHolds(layout, tables.initArray, initArraySize)) return false;
    if (tables.finiArrayCount && !ElfSpanHolds(layout, tables.finiArray, finiArraySize)) return false;

    for (int i = 0; i < tables.neededCount; ++i)
        if (!ElfString(tables, tables.needed[i])) return false;
    return true;
}

const char* ElfString(const ElfDynamicTables& tables, std::uint64_t offset) {
    if (offset >= tables.stringsSize) return nullptr;
    const char* text = tables.strings + offset;
    return std::memchr(text, 0, tables.stringsSize - offset) ? text : nullptr;
}

const char* ElfRequiredVersion(const unsigned char* mapped, const ElfLayout& layout, const ElfDynamicTables& tables,
                               std::uint64_t index) {
    if (!tables.symbolVersions || !tables.versionNeeds || index >= tables.symbolCount) return nullptr;
    const std::uint16_t wanted = tables.symbolVersions[index] & 0x7fff;
    if (wanted < 2) return nullptr;  // local or global: any version
    std::uint64_t need = tables.versionNeeds;
    for (std::uint64_t n = 0; n < tables.versionNeedCount; ++n) {
        const unsigned char* at = Inside(mapped, layout, need, sizeof(Elf64_Verneed));
        if (!at) return nullptr;
        const auto verneed = Read<Elf64_Verneed>(at);
        std::uint64_t aux = need + verneed.vn_aux;
        for (int a = 0; a < verneed.vn_cnt; ++a) {
            const unsigned char* auxAt = Inside(mapped, layout, aux, sizeof(Elf64_Vernaux));
            if (!auxAt) return nullptr;
            const auto vernaux = Read<Elf64_Vernaux>(auxAt);
            if (vernaux.vna_other == wanted) return ElfString(tables, vernaux.vna_name);
            if (!vernaux.vna_next) break;
            aux += vernaux.vna_next;
        }
        if (!verneed.vn_next) break;
        need += verneed.vn_next;
    }
    return nullptr;
}

}  // namespace qinglan
