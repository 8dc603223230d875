// The engine in this process: event slots, the snapshot, and start.
#include "engine/AdBlockEngine.h"

#include "TestSupport.h"
#include "logging/LogFacade.h"
#include "store/OrvaAdDataUtil.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>


namespace {

// The pass is played by hand: beginPass fills in the token, and finishPass stores the census under
// that token. The one entry, for process 12, makes the size 1 before blockAd, so the empty result
// afterwards is a real change.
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

// Three passes with the same census show how the token ties a finishPass to its beginPass: the
// first is stored, the second is dropped because blockAd falls inside it, and the third is stored
// again.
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
    // The token was handed out before this call, so the finishPass below presents an outdated one
    // and its census must not refill the snapshot.
    engine.blockAd(); // while the pass compares and hands over
    engine.finishPass(census, token);
    EXPECT_TRUE(engine.snapshotCopy().empty()) << "the next pass must see every process as new";

    // Taking a new token ends the effect of blockAd: only the pass it interrupted loses its
    // census, and the size returns to 1.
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
    // The test calls the copies itself, so each handler runs once on this thread and the count
    // reaches exactly 2.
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
    // The loop counts itself on its own thread, possibly after start has returned, so the count is
    // polled before it is compared with 1.
    ASSERT_TRUE(orva_test::pollUntil([&] { return engine.monitorLoopsStarted() >= 1; }, 10000));
    EXPECT_EQ(engine.monitorLoopsStarted(), 1);
}

TEST(Engine, ASaveThatWritesNothingLogsOneErrorLine)
{
    // "规则文件保存失败：" in code page 936
    const std::string prefix = "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xb1\xa3\xb4\xe6\xca\xa7\xb0\xdc\xa3\xba";
    // "，原因："
    const std::string because = "\xa3\xac\xd4\xad\xd2\xf2\xa3\xba";
    orva_test::TempDir dir("orva-save");
    AdBlockEngine engine;
    // The rule store is shared beyond this test, so its path is remembered before the cases change
    // it.
    const std::string kept = ruleStore().dataFile();
    const std::string missing = dir.file("data\\OrvaAdData.db");
    const std::string present = dir.file("OrvaAdData.db");
    struct Case {
        const char* what;
        std::string path;
        bool logged;
    } cases[] = {
        {"data folder missing", missing, true},
        {"saved", present, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture for each case keeps the error line of the first from being counted in the
        // second.
        orva_test::LogSinkCapture capture;
        ruleStore().setDataFile(c.path);
        engine.saveAdData();
        // A monitoring loop of an earlier test may log meanwhile: only save
        // lines count.
        const std::vector<std::pair<std::int32_t, std::string>> saveLines = capture.linesOf(prefix);
        if (!c.logged) {
            EXPECT_TRUE(saveLines.empty());
            continue;
        }
        ASSERT_EQ(saveLines.size(), 1u);
        EXPECT_EQ(saveLines[0].first, LOG_LEVEL_ERR);
        const std::string& line = saveLines[0].second;
        EXPECT_NE(line.find(prefix + c.path + because), std::string::npos) << line;
        // This relies on the check above: were the marker absent, npos plus its 8 bytes would wrap
        // to 7, and nearly any line would pass.
        EXPECT_GT(line.size(), line.find(because) + because.size()) << "the reason follows";
        EXPECT_EQ(line.find('\n'), std::string::npos) << "the system's text without its line end";
    }
    ruleStore().setDataFile(kept);
}

} // namespace
