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
        std::uintptr_t sharedFde;
        bool ownFindsFrame;
        UnwindTablesVerdict verdict;
        std::uintptr_t begin;
    } cases[] = {
        {"no shared runtime, or it has no entry", 0, false, UnwindTablesVerdict::NotShared, 0},
        {"both have it", 0x6010, true, UnwindTablesVerdict::Known, 0},
        {"only the shared runtime, inside a section", 0x6010, false, UnwindTablesVerdict::Register, 0x6000},
        {"only the shared runtime, at a section's first byte", 0x5000, false, UnwindTablesVerdict::Register, 0x5000},
        {"only the shared runtime, at a section's last byte", 0x51ff, false, UnwindTablesVerdict::Register, 0x5000},
        {"between sections", 0x5800, false, UnwindTablesVerdict::NotFound, 0},
        {"past the image", 0x9000, false, UnwindTablesVerdict::NotFound, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uintptr_t begin = 0;
        EXPECT_EQ(judgeUnwindTables(c.sharedFde, c.ownFindsFrame, sections, 3, &begin), c.verdict);
        EXPECT_EQ(begin, c.begin);
    }
}

} // namespace
