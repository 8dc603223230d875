// The order of a worker's steps: due tests first, then the next
// classification, a wait only when nothing else is left.
#include "engine/WindowCheckSchedule.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowCheckSchedule, WhatAWorkerDoesNext)
{
    struct Case {
        bool processesLeft, testsPending, testsDue;
        WorkerStep expected;
    } cases[] = {
        {true, false, false, WorkerStep::ClassifyNext},
        {true, false, true, WorkerStep::ClassifyNext},
        {true, true, false, WorkerStep::ClassifyNext}, // classify on while the pause runs
        {true, true, true, WorkerStep::TestDue},       // due tests do not wait for the rest
        {false, true, false, WorkerStep::WaitForDue},
        {false, true, true, WorkerStep::TestDue},
        {false, false, false, WorkerStep::Done},
        {false, false, true, WorkerStep::Done},
    };
    for (const Case& c : cases)
        EXPECT_EQ(static_cast<int>(nextWorkerStep(c.processesLeft, c.testsPending, c.testsDue)),
                  static_cast<int>(c.expected))
            << c.processesLeft << c.testsPending << c.testsDue;
}

} // namespace
