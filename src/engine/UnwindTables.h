// Whether the DLL's unwind tables must be registered with the unwinder that
// is linked into it, and where they begin.
//
// On 32-bit mingw (DWARF unwinding) a module's start-up code registers the
// module's unwind tables with libgcc_s_dw2-1.dll whenever that DLL is already
// in the process, and with the module's own unwinder only when it is not.
// This DLL links the runtime statically, so its throws run the unwinder
// linked into it: in a host that had loaded libgcc_s_dw2-1.dll first (any
// mingw program built with the default flags does), that unwinder would know
// none of the DLL's frames, and every throw, even one caught a few lines
// further, would end the host through std::terminate. So before any code of
// the library runs, the DLL asks the shared runtime, when it is loaded, for
// one of its frames; if that runtime has it and the DLL's own unwinder does
// not, the DLL registers with its own unwinder the tables the shared
// runtime was given. (Asking only the shared runtime first spares the own
// unwinder the sorting of every table at each load, when nothing is amiss.)
#ifndef ORVA_ENGINE_UNWINDTABLES_H
#define ORVA_ENGINE_UNWINDTABLES_H

#include <cstddef>
#include <cstdint>

enum class UnwindTablesVerdict {
    NotShared,    // the shared runtime does not have them: the start-up code gave them to the DLL's own unwinder
    Known,        // the DLL's own unwinder finds its frames too: nothing to do
    Register,     // only the shared runtime has them: register the section found
    NotFound,     // no section of the image holds the shared runtime's entry
};

// A section of the loaded image: its first byte and one past its last.
struct ImageSection {
    std::uintptr_t begin;
    std::uintptr_t end;
};

// The decision over what the unwinders answered for one frame of the DLL:
// sharedFde, the address of that frame's entry in the shared runtime's
// tables (0 when that runtime is not loaded or has none), and, looked at
// only when sharedFde is not 0, ownFindsFrame. Tables start at the
// beginning of the image's section that holds that entry (the linker puts
// every module's tables in one section, ended by a zero length); for
// Register, *tablesBegin is set to that beginning.
UnwindTablesVerdict judgeUnwindTables(std::uintptr_t sharedFde, bool ownFindsFrame, const ImageSection* sections,
                                      std::size_t sectionCount, std::uintptr_t* tablesBegin);

#endif
