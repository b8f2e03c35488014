/*
 * Tests the loader that maps a shared library from bytes held in memory. Each test reads a
 * prebuilt image from the build folder, loads it with LoadDllFromMemory and checks where it was
 * placed, its relocations, page protections, imports, exports and initialisers, or checks that a
 * truncated or damaged image is refused. ElfFile views an image's bytes to read what the loader
 * should have written, and to damage copies. MappedWord reads the same link-time address from the
 * mapped image, so the two views can be compared slot by slot. The program defines its own
 * NeededOrProgram so that one test can tell which definition an import resolves to.
 */
#include "support/archive/in_memory_dll.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// The program's definition of a routine the sample's needed library also has.
extern "C" int NeededOrProgram() { return 2; }

namespace qinglan {
namespace {

// Prefix for the test images; each name is appended to it.
const std::string kImages = QINGLAN_BINARY_DIR "/tests/loader_images/";

// If the file cannot be opened, the stream yields nothing and the vector is empty. The
// thread-local test asserts a non-empty image so that its refusal cannot come from this.
std::vector<unsigned char> ReadImage(const std::string& name) {
    std::ifstream in(kImages + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Reads the fields of an image file the tests check or damage.
class ElfFile {
public:
    // Holds a reference, so the vector must outlive the view and keep its size. Each accessor
    // recomputes its pointer from bytes_.data(), so a change made through one accessor is seen by
    // the next.
    explicit ElfFile(std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    Elf64_Ehdr& Header() { return *reinterpret_cast<Elf64_Ehdr*>(bytes_.data()); }
    Elf64_Phdr* Segments() { return reinterpret_cast<Elf64_Phdr*>(bytes_.data() + Header().e_phoff); }
    // Returns the first program header of the given type, or null. The damage cases dereference
    // it, so they rely on the sample having that segment.
    Elf64_Phdr* Segment(std::uint32_t type) {
        for (int i = 0; i < Header().e_phnum; ++i)
            if (Segments()[i].p_type == type) return &Segments()[i];
        return nullptr;
    }
    // The file offset of a link-time address.
    std::uint64_t Offset(std::uint64_t address) {
        for (int i = 0; i < Header().e_phnum; ++i) {
            const Elf64_Phdr& s = Segments()[i];
            // Only the file-backed part of a load segment counts. For example, with p_vaddr
            // 0x1000, p_offset 0x800 and p_filesz 0x300, address 0x1100 maps to offset 0x900,
            // while an address in the zero-filled tail has no file bytes and fails.
            if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz)
                return address - s.p_vaddr + s.p_offset;
        }
        ADD_FAILURE() << "address not in the file";
        return 0;
    }
    // Walks the dynamic table from PT_DYNAMIC's file offset up to DT_NULL and returns the first
    // entry with the tag, or null.
    Elf64_Dyn* Dynamic(std::int64_t tag) {
        auto* entry = reinterpret_cast<Elf64_Dyn*>(bytes_.data() + Segment(PT_DYNAMIC)->p_offset);
        for (; entry->d_tag != DT_NULL; ++entry)
            if (entry->d_tag == tag) return entry;
        return nullptr;
    }
    // Gathers both the general RELA table and the PLT table, reading each table's start through
    // Offset because d_ptr holds a link-time address. The entry count is the byte size divided by
    // 24, the size of Elf64_Rela, so a DT_RELASZ of 0x90 gives 6 entries.
    std::vector<Elf64_Rela*> Relocations() {
        std::vector<Elf64_Rela*> all;
        for (auto [table, size] : {std::pair{DT_RELA, DT_RELASZ}, std::pair{DT_JMPREL, DT_PLTRELSZ}}) {
            if (!Dynamic(table)) continue;
            auto* first = reinterpret_cast<Elf64_Rela*>(bytes_.data() + Offset(Dynamic(table)->d_un.d_ptr));
            for (std::uint64_t i = 0; i < Dynamic(size)->d_un.d_val / sizeof(Elf64_Rela); ++i) all.push_back(first + i);
        }
        return all;
    }
    // The 8-byte value the file stores at a link-time address, before any relocation.
    std::uint64_t Word(std::uint64_t address) {
        std::uint64_t value;
        std::memcpy(&value, bytes_.data() + Offset(address), sizeof value);
        return value;
    }
    void SetWord(std::uint64_t address, std::uint64_t value) {
        std::memcpy(bytes_.data() + Offset(address), &value, sizeof value);
    }
    // The end of the last file byte that any load segment takes. Whatever follows it in the file,
    // such as section headers, is not mapped.
    std::uint64_t LoadEnd() {
        std::uint64_t end = 0;
        for (int i = 0; i < Header().e_phnum; ++i)
            if (Segments()[i].p_type == PT_LOAD) end = std::max(end, Segments()[i].p_offset + Segments()[i].p_filesz);
        return end;
    }

private:
    std::vector<unsigned char>& bytes_;
};

// A lookup that returns 0 records a failure naming the export. The address is still cast and
// returned to the caller.
template <typename Routine>
Routine Export(const InMemoryDll* dll, const char* name) {
    const std::uintptr_t address = GetInMemoryDllProc(dll, name);
    EXPECT_NE(address, 0u) << name;
    return reinterpret_cast<Routine>(address);
}

std::uint64_t MappedWord(const InMemoryDll* dll, std::uint64_t address) {
    std::uint64_t value;
    std::memcpy(&value, dll->codeBase + (address - dll->layout.low), sizeof value);
    return value;
}

// The sample's routines all answer through pointers the loader had to place.
void ExpectSampleWorks(const InMemoryDll* dll) {
    auto compute = Export<int (*)(int, int)>(dll, "SampleCompute");
    auto word = Export<const char* (*)(int)>(dll, "SampleWord");
    auto mutableOperation = Export<int (*)(int)>(dll, "SampleMutable");
    auto sum = Export<int (*)(int, int)>(dll, "ImportedSum");
    auto name = Export<const char* (*)()>(dll, "ImportedName");
    // Each result goes through the relocated table: Twice gives 42, Square gives 81 and Negate
    // gives -5. ImportedSum reaches NeededAdd, which adds 1000, so 2 + 3 gives 1005.
    EXPECT_EQ(compute(0, 21), 42);
    EXPECT_EQ(compute(1, 9), 81);
    EXPECT_EQ(compute(2, 5), -5);
    EXPECT_STREQ(word(0), "alpha");
    EXPECT_STREQ(word(2), "gamma");
    EXPECT_EQ(mutableOperation(7), 49);
    EXPECT_EQ(sum(2, 3), 1005);
    EXPECT_STREQ(name(), "needed library");
}

// Every RELATIVE slot of the mapped image holds its file value moved by
// `delta`.
void ExpectRelativeSlotsMovedBy(const InMemoryDll* dll, std::vector<unsigned char>& image, std::int64_t delta) {
    // The file already stores these slots for the preferred base. A mapping moved by delta must
    // therefore hold exactly file value + delta, and 0 means nothing moved.
    ElfFile file(image);
    int checked = 0;
    for (const Elf64_Rela* rela : file.Relocations()) {
        if (ELF64_R_TYPE(rela->r_info) != R_X86_64_RELATIVE) continue;
        EXPECT_EQ(MappedWord(dll, rela->r_offset), file.Word(rela->r_offset) + static_cast<std::uint64_t>(delta))
            << std::hex << rela->r_offset;
        ++checked;
    }
    EXPECT_GE(checked, 6);  // the two tables, the mutable pointer, the init and fini arrays
}

// The image is linked at 0x3b0000000000. Loaded where that range is free, its codeBase equals
// layout.low, so every RELATIVE slot keeps its file value. The constructor ran exactly once.
TEST(InMemoryDll, MapsAtThePreferredBaseWithoutMovingAnything) {
    auto image = ReadImage("libqinglan_loader_sample.so");
    InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uint64_t>(dll->codeBase), 0x3b0000000000u);
    EXPECT_EQ(dll->layout.low, 0x3b0000000000u);
    ExpectRelativeSlotsMovedBy(dll, image, 0);
    ExpectSampleWorks(dll);
    EXPECT_EQ(Export<int (*)()>(dll, "AttachCount")(), 1);
    EXPECT_EQ(dll->initialised, 1);

    // The image no longer needs the bytes it came from.
    std::fill(image.begin(), image.end(), 0);
    // Running the sample again after its source buffer is zeroed shows the routines and tables
    // live in the loader's own mapping.
    ExpectSampleWorks(dll);

    // The destructor writes 1 through this pointer, so the flag shows that FreeInMemoryDll ran the
    // detach routine.
    int detached = 0;
    Export<void (*)(int*)>(dll, "SetDetachFlag")(&detached);
    FreeInMemoryDll(dll);
    EXPECT_EQ(detached, 1);
}

// Reserving the image's whole span at its preferred base with MAP_FIXED_NOREPLACE forces the
// loader to map it elsewhere. The delta is base - low taken as signed, so a base below the
// preferred one gives a negative move.
TEST(InMemoryDll, MovesEveryRelativeSlotWhenThePreferredBaseIsTaken) {
    auto image = ReadImage("libqinglan_loader_sample.so");
    ElfLayout layout;
    ASSERT_TRUE(ReadElfLayout(image.data(), image.size(), 4096, layout));
    void* taken = ::mmap(reinterpret_cast<void*>(layout.low), layout.span, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    ASSERT_EQ(taken, reinterpret_cast<void*>(layout.low));

    InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
    ASSERT_NE(dll, nullptr);
    const auto base = reinterpret_cast<std::uint64_t>(dll->codeBase);
    EXPECT_NE(base, layout.low);
    ExpectRelativeSlotsMovedBy(dll, image, static_cast<std::int64_t>(base - layout.low));
    ExpectSampleWorks(dll);
    EXPECT_EQ(Export<int (*)()>(dll, "AttachCount")(), 1);
    FreeInMemoryDll(dll);
    ::munmap(taken, layout.span);
}

// A /proc/self/maps line reads "start-end perms ...". The four characters after the first space
// are the permissions, with w at index 1 and x at index 2. The sample must end up with exactly one
// executable and one writable mapping, and no mapping may be both.
TEST(InMemoryDll, ProtectsSegmentsByTheirFlags) {
    auto image = ReadImage("libqinglan_loader_sample.so");
    InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
    ASSERT_NE(dll, nullptr);
    // The process's own view of the mapping: code executable and not
    // writable, the relocated tables read-only, the data writable.
    std::ifstream maps("/proc/self/maps");
    std::string line, permissions;
    int executable = 0, writable = 0;
    const auto base = reinterpret_cast<std::uint64_t>(dll->codeBase);
    while (std::getline(maps, line)) {
        std::uint64_t from = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
        if (from < base || from >= base + dll->layout.span) continue;
        permissions = line.substr(line.find(' ') + 1, 4);
        EXPECT_FALSE(permissions[1] == 'w' && permissions[2] == 'x') << line;
        executable += permissions[2] == 'x';
        writable += permissions[1] == 'w';
    }
    EXPECT_EQ(executable, 1);
    EXPECT_EQ(writable, 1);
    FreeInMemoryDll(dll);
}

// This image is built without start files, so it has no DT_INIT and no init array, and initialised
// stays 0. PlainValue still calls Seven through a relocated table: 7 * 6 = 42.
TEST(InMemoryDll, ImageWithoutInitialisersMapsAndIsNeverCalled) {
    auto image = ReadImage("libqinglan_loader_plain.so");
    InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(dll->tables.init, 0u);
    EXPECT_EQ(dll->tables.initArrayCount, 0u);
    EXPECT_EQ(dll->initialised, 0);
    EXPECT_EQ(Export<int (*)()>(dll, "PlainValue")(), 42);
    FreeInMemoryDll(dll);
}

TEST(InMemoryDll, ImportsByNameFromTheNeededLibrary) {
    auto image = ReadImage("libqinglan_loader_sample.so");
    InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
    ASSERT_NE(dll, nullptr);
    ASSERT_GE(dll->handleCount, 1);
    // The needed library is the first DT_NEEDED entry; the import is its routine.
    void* needed = dll->handles[0];
    auto name = reinterpret_cast<const char* (*)()>(::dlsym(needed, "NeededName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(Export<const char* (*)()>(dll, "ImportedName")(), name());
    FreeInMemoryDll(dll);
}

TEST(InMemoryDll, TheProgramsOwnDefinitionWinsOverTheNeededLibrarys) {
    // The test program exports its own NeededOrProgram (below), as a program
    // exports its host routines or brings its own allocator.
    auto image = ReadImage("libqinglan_loader_sample.so");
    InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
    ASSERT_NE(dll, nullptr);
    // 2 is the program's NeededOrProgram and 1 is the needed library's. Symbols are looked up in
    // the program first, as the system loader's global scope does.
    EXPECT_EQ(Export<int (*)()>(dll, "ImportedChoice")(), 2);
    FreeInMemoryDll(dll);
}

// True for a mapping of AddressSanitizer's own heap, whose regions (on x86-64
// within the 4 TiB from 0x600000000000) grow as anything allocates.
bool InSanitizerHeap([[maybe_unused]] const std::string& line) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Without AddressSanitizer this block is compiled out and no line is excluded.
    const unsigned long long start = std::stoull(line.substr(0, line.find('-')), nullptr, 16);
    return start >= 0x600000000000ULL && start < 0x640000000000ULL;
#endif
#endif
    return false;
}

// The process's mappings, without the heap (which the test's own
// allocations move).
std::vector<std::string> Mappings() {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> lines;
    for (std::string line; std::getline(maps, line);)
        if (line.find("[heap]") == std::string::npos && !InSanitizerHeap(line)) lines.push_back(line);
    return lines;
}

TEST(InMemoryDll, MissingNeededLibraryReleasesEverything) {
    auto image = ReadImage("libqinglan_loader_missing.so");
    const std::string needed = kImages + "libqinglan_loader_needed.so";
    // The system loader keeps its cache of library names mapped after the
    // first search; let that happen before the comparison.
    EXPECT_EQ(::dlopen("libqinglan-absent-dependency.so.1", RTLD_NOW), nullptr);
    // If the library were already loaded, the later RTLD_NOLOAD check could not show that the
    // failed load closed it again.
    ASSERT_EQ(::dlopen(needed.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "loaded before the test";

    const auto before = Mappings();
    EXPECT_EQ(LoadDllFromMemory(image.data(), image.size()), nullptr);
    const auto after = Mappings();
    // Equal mapping lists mean the partial image and the reserved address range were both released
    // when the load failed.
    EXPECT_EQ(after, before);
    // The library that could be opened was closed again.
    EXPECT_EQ(::dlopen(needed.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    // The preferred base is free again.
    void* probe = ::mmap(reinterpret_cast<void*>(0x3b2000000000), 4096, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    EXPECT_EQ(probe, reinterpret_cast<void*>(0x3b2000000000));
    if (probe != MAP_FAILED) ::munmap(probe, 4096);
}

// "Probe" and "probe" are two exports that differ only in case. OnAttach and kWords are static,
// and NeededAdd is only imported, so none of them is an export. A null library gives 0, and
// FreeInMemoryDll is also called with null.
TEST(InMemoryDll, ExportLookupIsExactAndCaseSensitive) {
    auto image = ReadImage("libqinglan_loader_sample.so");
    InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
    ASSERT_NE(dll, nullptr);
    EXPECT_EQ(Export<int (*)()>(dll, "Probe")(), 1);
    EXPECT_EQ(Export<int (*)()>(dll, "probe")(), 2);
    for (const char* absent : {"PROBE", "Prob", "Probe ", "samplecompute", "", "OnAttach", "kWords", "NeededAdd"})
        EXPECT_EQ(GetInMemoryDllProc(dll, absent), 0u) << absent;
    EXPECT_EQ(GetInMemoryDllProc(nullptr, "Probe"), 0u);
    FreeInMemoryDll(dll);
    FreeInMemoryDll(nullptr);
}

TEST(InMemoryDll, RefusesAnImageThatNeedsThreadLocalStorage) {
    auto image = ReadImage("libqinglan_loader_tls.so");
    // A non-empty image here shows that the refusal comes from the thread-local segment and not
    // from a file that could not be read.
    ASSERT_FALSE(image.empty());
    EXPECT_EQ(LoadDllFromMemory(image.data(), image.size()), nullptr);
}

TEST(InMemoryDll, RefusesTruncatedImagesWithoutACrash) {
    auto image = ReadImage("libqinglan_loader_sample.so");
    ElfFile file(image);
    const std::uint64_t loadEnd = file.LoadEnd();
    ASSERT_LT(loadEnd, image.size());
    // Lengths step by one byte up to 256, then by 61 (256, 317, 378 …) up to loadEnd. The separate
    // check at loadEnd - 1 covers the last byte the steps may skip.
    for (std::uint64_t length = 0; length < loadEnd; length += length < 256 ? 1 : 61)
        EXPECT_EQ(LoadDllFromMemory(image.data(), length), nullptr) << length;
    EXPECT_EQ(LoadDllFromMemory(image.data(), loadEnd - 1), nullptr);
    EXPECT_EQ(LoadDllFromMemory(nullptr, 0), nullptr);
    // The section headers past the loaded part are not needed.
    InMemoryDll* dll = LoadDllFromMemory(image.data(), loadEnd);
    ASSERT_NE(dll, nullptr);
    ExpectSampleWorks(dll);
    FreeInMemoryDll(dll);
}

TEST(InMemoryDll, RefusesDamagedImagesWithoutACrash) {
    using Damage = std::function<void(ElfFile&)>;
    // Returns the first relocation of the given type, or null when the image has none.
    auto relocation = [](ElfFile& f, std::uint32_t type) {
        for (Elf64_Rela* rela : f.Relocations())
            if (ELF64_R_TYPE(rela->r_info) == type) return rela;
        return static_cast<Elf64_Rela*>(nullptr);
    };
    const struct {
        const char* what;
        Damage damage;
    } cases[] = {
        {"magic", [](ElfFile& f) { f.Header().e_ident[1] = 'X'; }},
        {"32-bit class", [](ElfFile& f) { f.Header().e_ident[EI_CLASS] = ELFCLASS32; }},
        {"big-endian", [](ElfFile& f) { f.Header().e_ident[EI_DATA] = ELFDATA2MSB; }},
        {"machine", [](ElfFile& f) { f.Header().e_machine = EM_386; }},
        {"an executable", [](ElfFile& f) { f.Header().e_type = ET_EXEC; }},
        {"program headers past the end", [](ElfFile& f) { f.Header().e_phoff = 1u << 30; }},
        {"too many program headers", [](ElfFile& f) { f.Header().e_phnum = 0xFFFF; }},
        {"segment past the end", [](ElfFile& f) { f.Segment(PT_LOAD)->p_offset = 1ull << 40; }},
        {"file part larger than memory",
         [](ElfFile& f) { f.Segment(PT_LOAD)->p_filesz = f.Segment(PT_LOAD)->p_memsz + 1; }},
        {"huge span",
         [](ElfFile& f) {
             // The comma joins two assignments: the last program header becomes a load segment at
             // 2^46, which stretches the image's span to at least 64 TiB.
             f.Segments()[f.Header().e_phnum - 1].p_type = PT_LOAD,
                                               f.Segments()[f.Header().e_phnum - 1].p_vaddr = 1ull << 46;
         }},
        {"thread-local segment", [](ElfFile& f) { f.Segment(PT_GNU_STACK)->p_type = PT_TLS; }},
        {"an interpreter", [](ElfFile& f) { f.Segment(PT_GNU_STACK)->p_type = PT_INTERP; }},
        {"no dynamic table", [](ElfFile& f) { f.Segment(PT_DYNAMIC)->p_type = PT_NULL; }},
        {"dynamic table outside", [](ElfFile& f) { f.Segment(PT_DYNAMIC)->p_vaddr = 0x10; }},
        {"string table too long", [](ElfFile& f) { f.Dynamic(DT_STRSZ)->d_un.d_val = 1ull << 40; }},
        {"symbol table outside", [](ElfFile& f) { f.Dynamic(DT_SYMTAB)->d_un.d_ptr = 0x7000000000; }},
        {"hash table outside", [](ElfFile& f) { f.Dynamic(DT_HASH)->d_un.d_ptr += 1ull << 32; }},
        {"relocation table outside", [](ElfFile& f) { f.Dynamic(DT_RELASZ)->d_un.d_val = 1ull << 32; }},
        {"relocation entry size", [](ElfFile& f) { f.Dynamic(DT_RELAENT)->d_un.d_val = 16; }},
        {"needed name outside", [](ElfFile& f) { f.Dynamic(DT_NEEDED)->d_un.d_val = 1ull << 31; }},
        {"slot outside", [&](ElfFile& f) { relocation(f, R_X86_64_RELATIVE)->r_offset = 0x10; }},
        {"symbol index outside",
         [&](ElfFile& f) {
             auto* rela = relocation(f, R_X86_64_GLOB_DAT);
             // Symbol index 100000 is past the end of the sample's symbol table.
             rela->r_info = ELF64_R_INFO(100000, R_X86_64_GLOB_DAT);
         }},
        {"thread-local relocation",
         [&](ElfFile& f) {
             auto* rela = relocation(f, R_X86_64_GLOB_DAT);
             // Keeps the symbol but changes the type to TPOFF64, a thread-local relocation.
             rela->r_info = ELF64_R_INFO(ELF64_R_SYM(rela->r_info), R_X86_64_TPOFF64);
         }},
        {"initialiser outside the code",
         [&](ElfFile& f) {
             // The init array's entries are placed by RELATIVE entries (and
             // stored for the preferred base): aim one at data.
             const std::uint64_t slot = f.Dynamic(DT_INIT_ARRAY)->d_un.d_ptr;
             // Points the first init-array entry at the array itself, both in the stored word and
             // in its RELATIVE addend, so after relocation it aims at data instead of code.
             f.SetWord(slot, slot);
             for (Elf64_Rela* rela : f.Relocations())
                 if (rela->r_offset == slot) rela->r_addend = static_cast<std::int64_t>(slot);
         }},
        {"packed relative relocations", [](ElfFile& f) { f.Dynamic(DT_RELACOUNT)->d_tag = 36; }},
        {"a name that does not exist", [](ElfFile& f) { f.Dynamic(DT_NEEDED)->d_un.d_val += 1; }},
    };
    // The clean image is read once. Each case damages its own copy, so every case changes exactly
    // one thing.
    const auto original = ReadImage("libqinglan_loader_sample.so");
    for (const auto& c : cases) {
        auto image = original;
        ElfFile file(image);
        c.damage(file);
        InMemoryDll* dll = LoadDllFromMemory(image.data(), image.size());
        EXPECT_EQ(dll, nullptr) << c.what;
        // The result is null when the image is refused; a case that loads anyway is still freed,
        // so it leaves no mapping behind for the next case.
        FreeInMemoryDll(dll);
    }
}

}  // namespace
}  // namespace qinglan
