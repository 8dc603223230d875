// The engine in this process: event slots, the snapshot, and start.
#include "engine/AdBlockEngine.h"

#include "TestSupport.h"

#include <gtest/gtest.h>


namespace {

TEST(Engine, BlockAdEmptiesTheSnapshot)
{
    AdBlockEngine engine;
    WindowSnapshot snapshot;
    snapshot[12].m_pid = 12;
    std::uint64_t token = 0;
    engine.beginPass(token);
    engine.finishPass(snapshot, token);
    EXPECT_EQ(engine.snapshotCopy().size(), 1u);
    engine.blockAd();
    EXPECT_TRUE(engine.snapshotCopy().empty());
}

TEST(Engine, ABlockAdDuringAPassIsNotUndoneByIt)
{
    AdBlockEngine engine;
    WindowSnapshot census;
    census[12].m_pid = 12;

    std::uint64_t token = 0;
    engine.beginPass(token);
    engine.finishPass(census, token);
    EXPECT_EQ(engine.snapshotCopy().size(), 1u) << "an ordinary pass keeps its census";

    engine.beginPass(token);
    engine.blockAd(); // while the pass compares and hands over
    engine.finishPass(census, token);
    EXPECT_TRUE(engine.snapshotCopy().empty()) << "the next pass must see every process as new";

    engine.beginPass(token);
    engine.finishPass(census, token);
    EXPECT_EQ(engine.snapshotCopy().size(), 1u);
}

TEST(Engine, EventSlotsHoldCopiesAndAnEmptyCallableUnregisters)
{
    AdBlockEngine engine;
    EXPECT_FALSE(engine.blockEventCopy());
    int calls = 0;
    engine.regBlockEvent([&](unsigned long, const std::string&, const std::string&) { ++calls; });
    engine.regSuspectEvent([&](HWND const&, int, const std::string&) { ++calls; });
    OrvaBlockEvent block = engine.blockEventCopy();
    ASSERT_TRUE(block);
    block(1, "a", "b");
    engine.suspectEventCopy()(nullptr, 0, "x");
    EXPECT_EQ(calls, 2);
    engine.regBlockEvent(OrvaBlockEvent());
    engine.regSuspectEvent(OrvaSuspectEvent());
    EXPECT_FALSE(engine.blockEventCopy());
    EXPECT_FALSE(engine.suspectEventCopy());
}

TEST(Engine, ASecondStartStartsNothing)
{
    // The loop it starts runs for the rest of the program, on this engine.
    AdBlockEngine& engine = *new AdBlockEngine;
    ASSERT_TRUE(engine.start());
    // Later calls launch no thread at all, so no second loop can begin.
    EXPECT_FALSE(engine.start());
    EXPECT_FALSE(engine.start());
    ASSERT_TRUE(orva_test::pollUntil([&] { return engine.monitorLoopsStarted() >= 1; }, 10000));
    EXPECT_EQ(engine.monitorLoopsStarted(), 1);
}

} // namespace
