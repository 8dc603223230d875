// Where the DLL's unwind tables are registered from: the beginning of the
// section that holds the entry the shared runtime has for the DLL's frame,
// and only when the DLL's own unwinder does not have it.
#include "engine/UnwindTables.h"

#include <gtest/gtest.h>

namespace {

TEST(UnwindTables, RegistersTheSectionThatHoldsTheSharedRuntimesEntryOnlyWhenItsOwnUnwinderLacksIt)
{
    const ImageSection sections[] = {{0x1000, 0x5000}, {0x5000, 0x5200}, {0x6000, 0x9000}};
    struct Case {
        const char* what;
        bool ownFindsFrame;
        std::uintptr_t sharedFde;
        UnwindTablesVerdict verdict;
        std::uintptr_t begin;
    } cases[] = {
        {"own unwinder has it", true, 0x6010, UnwindTablesVerdict::Known, 0},
        {"own unwinder has it, no shared runtime", true, 0, UnwindTablesVerdict::Known, 0},
        {"only the shared runtime, inside a section", false, 0x6010, UnwindTablesVerdict::Register, 0x6000},
        {"only the shared runtime, at a section's first byte", false, 0x5000, UnwindTablesVerdict::Register, 0x5000},
        {"only the shared runtime, at its last byte", false, 0x51ff, UnwindTablesVerdict::Register, 0x5000},
        {"between sections", false, 0x5800, UnwindTablesVerdict::NotFound, 0},
        {"past the image", false, 0x9000, UnwindTablesVerdict::NotFound, 0},
        {"no unwinder has it", false, 0, UnwindTablesVerdict::NotFound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uintptr_t begin = 0;
        EXPECT_EQ(judgeUnwindTables(c.ownFindsFrame, c.sharedFde, sections, 3, &begin), c.verdict);
        EXPECT_EQ(begin, c.begin);
    }
}

} // namespace
