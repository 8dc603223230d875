// The library's own threads in this process: how they are launched, told to
// stop and waited for, and an engine whose monitoring loop, watcher and
// workers end at stop and start again.
#include "engine/AdBlockEngine.h"
#include "store/OrvaAdDataUtil.h"
#include "util/LibraryThreads.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <stdexcept>

using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;

int threadsOfThisProcess()
{
    int count = 0;
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    if (snapshot && Thread32First(snapshot.get(), &entry)) {
        do {
            if (entry.th32OwnerProcessID == GetCurrentProcessId())
                ++count;
        } while (Thread32Next(snapshot.get(), &entry));
    }
    return count;
}

TEST(LibraryThreads, AThreadRunsUntilItsBodyEndsAndTheWaitSaysWhetherAllHave)
{
    LibraryThreads threads;
    std::atomic<bool> release{false}, ran{false};
    ASSERT_TRUE(threads.launch([&] {
        while (!release)
            Sleep(10);
        ran = true;
    }));
    EXPECT_EQ(threads.running(), 1u);
    EXPECT_FALSE(threads.waitAll(50)) << "the body still runs";
    EXPECT_FALSE(threads.callerIsOne());
    release = true;
    EXPECT_TRUE(threads.waitAll(kGenerous));
    EXPECT_TRUE(ran);
    EXPECT_EQ(threads.running(), 0u);
}

TEST(LibraryThreads, AStopEndsSleepersAndRefusesNewThreadsUntilReset)
{
    LibraryThreads threads;
    std::atomic<bool> askedFromInside{false};
    ASSERT_TRUE(threads.launch([&] {
        askedFromInside = threads.callerIsOne();
        threads.stopSignal().waitFor(INFINITE);
    }));
    ASSERT_TRUE(threads.launch([] { throw std::runtime_error("nothing leaves a thread"); }));
    threads.requestStop();
    EXPECT_FALSE(threads.launch([] {})) << "no thread starts once a stop is asked for";
    EXPECT_TRUE(threads.waitAll(kGenerous));
    EXPECT_TRUE(askedFromInside);
    threads.reset();
    EXPECT_FALSE(threads.stopSignal().requested());
    EXPECT_TRUE(threads.launch([] {}));
    EXPECT_TRUE(threads.waitAll(kGenerous));
}

class EngineStopTest : public ::testing::Test {
protected:
    // After the engine has loaded the rules: black-list mode, no lists.
    static void blackListMode()
    {
        auto m = ruleStore().getModel();
        m->clearAdData();
        m->clearAdWhiteData();
        m->clearClientAdData();
        m->setSuspectedRules({});
        m->setBlockType(0);
    }
    void TearDown() override { ruleStore().getModel()->setBlockType(-1); }
};

TEST_F(EngineStopTest, StopEndsLoopWatcherAndWorkersAndStartStartsAgain)
{
    // A corner window keeps giving the workers something to judge.
    WindowFixture corner;
    ASSERT_TRUE(corner.start({"window:K,x=980,y=824,w=300,h=200"}));
    const int before = threadsOfThisProcess();
    std::atomic<int> suspects{0};
    AdBlockEngine engine;
    blackListMode();
    engine.regSuspectEvent([&](HWND const&, int, const std::string&) { ++suspects; });

    // (No SCOPED_TRACE: GoogleTest would start a thread of its own for it.)
    for (int round = 1; round <= 2; ++round) {
        const int seen = suspects;
        ASSERT_TRUE(engine.start()) << round;
        EXPECT_TRUE(engine.monitoring()) << round;
        // The loop and the watcher run; each start looks at the corner anew.
        ASSERT_TRUE(orva_test::pollUntil([&] { return suspects > seen; }, kGenerous)) << round;
        EXPECT_GE(threadsOfThisProcess(), before + 2) << round;
        EXPECT_TRUE(engine.stop(kGenerous)) << round;
        EXPECT_FALSE(engine.monitoring()) << round;
        EXPECT_EQ(threadsOfThisProcess(), before) << round;
    }
    EXPECT_EQ(engine.monitorLoopsStarted(), 2);
}

TEST_F(EngineStopTest, AStopThatTimesOutLeavesNoSecondLoopToStartUntilTheThreadsHaveEnded)
{
    WindowFixture corner;
    ASSERT_TRUE(corner.start({"window:K,x=980,y=824,w=300,h=200"}));
    std::atomic<bool> inEvent{false}, release{false};
    AdBlockEngine engine;
    // Declared after the engine, so released before the engine's own stop
    // waits for the event: a failed assertion must not leave it spinning.
    struct ReleaseAtEnd {
        std::atomic<bool>& release;
        ~ReleaseAtEnd() { release = true; }
    } releaseAtEnd{release};
    blackListMode();
    engine.regSuspectEvent([&](HWND const&, int, const std::string&) {
        inEvent = true;
        while (!release)
            Sleep(10);
    });
    ASSERT_TRUE(engine.start());
    ASSERT_TRUE(orva_test::pollUntil([&] { return inEvent.load(); }, kGenerous));
    EXPECT_FALSE(engine.stop(100)) << "the event still runs";
    EXPECT_FALSE(engine.monitoring());
    EXPECT_FALSE(engine.start()) << "the stopped loop's worker still runs";
    release = true;
    EXPECT_TRUE(engine.stop(kGenerous));
    EXPECT_TRUE(engine.start());
    EXPECT_TRUE(engine.stop(kGenerous));
}

} // namespace
