#include "engine/UnwindTables.h"

UnwindTablesVerdict judgeUnwindTables(std::uintptr_t sharedFde, bool ownFindsFrame, const ImageSection* sections,
                                      std::size_t sectionCount, std::uintptr_t* tablesBegin)
{
    if (sharedFde == 0)
        return UnwindTablesVerdict::NotShared;
    if (ownFindsFrame)
        return UnwindTablesVerdict::Known;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        if (sections[i].begin <= sharedFde && sharedFde < sections[i].end) {
            *tablesBegin = sections[i].begin;
            return UnwindTablesVerdict::Register;
        }
    }
    return UnwindTablesVerdict::NotFound;
}

// Only 32-bit mingw unwinds by DWARF tables registered at start-up; 64-bit
// unwinds by the system's tables (SEH), and MSVC builds have no such step.
#if defined(_WIN32) && defined(__GNUC__) && defined(__i386__) && !defined(__SEH__) && \
    !defined(__USING_SJLJ_EXCEPTIONS__)

#include <windows.h>

#include <cstdlib>

// The image this code is linked into (provided by the linker).
extern "C" IMAGE_DOS_HEADER __ImageBase;

// The unwinder's registry, from libgcc (the copy linked into the module).
extern "C" {
struct OrvaUnwindBases {
    void* tbase;
    void* dbase;
    void* func;
};
const void* _Unwind_Find_FDE(void* pc, OrvaUnwindBases* bases);
void __register_frame_info(const void* begin, void* object);
void* __deregister_frame_info(const void* begin);
}

namespace {

typedef const void*(__cdecl* FindFdeFunction)(void*, OrvaUnwindBases*);

// The unwinder keeps its record of a registered table (six pointers in GCC
// 12) in memory the caller provides, until the table is deregistered.
alignas(16) unsigned char g_unwindObject[16 * sizeof(void*)];
const void* g_registeredTables = nullptr;

const std::size_t kMaxSections = 96;

std::size_t imageSections(ImageSection* sections)
{
    const auto base = reinterpret_cast<std::uintptr_t>(&__ImageBase);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + __ImageBase.e_lfanew);
    const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    std::size_t count = 0;
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections && count < kMaxSections; ++i, ++section) {
        sections[count].begin = base + section->VirtualAddress;
        sections[count].end = sections[count].begin + section->Misc.VirtualSize;
        ++count;
    }
    return count;
}

// The shared runtime's entry for pc, when that runtime is in the process.
std::uintptr_t sharedRuntimeFde(void* pc)
{
    // GetModuleHandle takes no reference: nothing to release.
    HMODULE shared = GetModuleHandleA("libgcc_s_dw2-1.dll");
    if (!shared)
        return 0;
    auto find = reinterpret_cast<FindFdeFunction>(reinterpret_cast<void*>(GetProcAddress(shared, "_Unwind_Find_FDE")));
    OrvaUnwindBases bases;
    return find ? reinterpret_cast<std::uintptr_t>(find(pc, &bases)) : 0;
}

void deregisterUnwindTables()
{
    if (g_registeredTables)
        __deregister_frame_info(g_registeredTables);
    g_registeredTables = nullptr;
}

// Runs right after the start-up code's own registration (the highest
// priority a program may use, before every other constructor), so that
// nothing of the library has thrown yet.
__attribute__((constructor(101))) void registerUnwindTables()
{
    void* pc = reinterpret_cast<char*>(reinterpret_cast<void*>(&registerUnwindTables)) + 1;
    const std::uintptr_t sharedFde = sharedRuntimeFde(pc);
    OrvaUnwindBases bases;
    const bool ownFindsFrame = sharedFde != 0 && _Unwind_Find_FDE(pc, &bases) != nullptr;
    ImageSection sections[kMaxSections];
    const std::size_t count = sharedFde != 0 ? imageSections(sections) : 0;
    std::uintptr_t begin = 0;
    if (judgeUnwindTables(sharedFde, ownFindsFrame, sections, count, &begin) != UnwindTablesVerdict::Register)
        return;
    g_registeredTables = reinterpret_cast<const void*>(begin);
    __register_frame_info(g_registeredTables, g_unwindObject);
    // The module's exit list runs when it is unloaded, before the start-up
    // code's own deregistration.
    std::atexit(&deregisterUnwindTables);
}

} // namespace

#endif
