// A new window that the new-window hook reports is looked at in a pass of
// its own process: on a crowded desktop it does not wait for a census of
// every window, and the censuses around it never hand the same windows over
// a second time. Each test runs an engine of its own beside a fixture
// program that shows a few hundred qualifying windows.
#include "engine/AdBlockEngine.h"
#include "store/OrvaAdDataUtil.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;
const char kCrowd[] = "window:w,count=300,w=220,h=220";

struct Suspects {
    std::mutex mutex;
    std::set<HWND> windows;
    OrvaSuspectEvent event()
    {
        return [this](HWND const& window, int, const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            windows.insert(window);
        };
    }
    bool has(HWND window)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return windows.count(window) != 0;
    }
};

size_t handOvers(const orva_test::DebugOutputCapture& debug, DWORD pid)
{
    const std::string prefix = orva_test::handOverPrefix(pid);
    size_t n = 0;
    for (const std::string& line : debug.lines())
        n += line.find(prefix) != std::string::npos ? 1 : 0;
    return n;
}

class ReportedWindowPass : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Wine starts the desktop's own process with the first program that
        // needs it: this one, not a fixture.
        ASSERT_TRUE(GetDesktopWindow());
        auto rules = ruleStore().getModel();
        rules->setBlockType(0);
        rules->clearClientAdData();
        rules->setSuspectedRules({});
        ASSERT_TRUE(m_crowd.start({kCrowd}));
    }

    // Starts the engine and waits for its first census to hand the crowd over.
    void startEngine(const MonitorOptions& options)
    {
        m_engine.setMonitorOptions(options);
        m_engine.regSuspectEvent(m_suspects.event());
        ASSERT_TRUE(m_engine.start());
        ASSERT_TRUE(orva_test::pollUntil([&] { return m_engine.passesRun() >= 1; }, kGenerous));
        ASSERT_TRUE(m_engine.newWindowHookRunning());
        ASSERT_EQ(handOvers(m_debug, m_crowd.pid()), 1u);
    }

    void TearDown() override { EXPECT_TRUE(m_engine.stop(kGenerous)); }

    orva_test::DebugOutputCapture m_debug;
    WindowFixture m_crowd;
    Suspects m_suspects;
    AdBlockEngine m_engine;
};

TEST_F(ReportedWindowPass, ANewPopUpIsHandedOverByItsOwnPassWithoutACensusOfTheDesktop)
{
    MonitorOptions options;
    // No census after the first: whatever is handed over later came from
    // the passes of reported windows.
    options.passPause = std::chrono::hours(1);
    startEngine(options);

    WindowFixture popUp;
    ASSERT_TRUE(popUp.start({"window:K,x=980,y=824,w=300,h=200"}));
    EXPECT_TRUE(orva_test::pollUntil([&] { return m_suspects.has(popUp.window("K")); }, kGenerous));
    EXPECT_EQ(handOvers(m_debug, popUp.pid()), 1u);
    EXPECT_EQ(m_engine.passesRun(), 1u) << "a census of the whole desktop ran";
    EXPECT_GE(m_engine.reportedWindowPassesRun(), 1u);

    // A second window of the same program: its process again, with both.
    ASSERT_TRUE(popUp.command("open window:L,x=0,y=824,w=300,h=200"));
    EXPECT_TRUE(orva_test::pollUntil([&] { return m_suspects.has(popUp.window("L")); }, kGenerous));
    EXPECT_EQ(handOvers(m_debug, popUp.pid()), 2u);
    EXPECT_EQ(handOvers(m_debug, m_crowd.pid()), 1u) << "the crowd was looked at again";
    EXPECT_EQ(m_engine.passesRun(), 1u);
}

TEST_F(ReportedWindowPass, AProgramThatOpensWindowsByTheHundredIsHandedOverAtTheCensussPace)
{
    // Each window it opens is reported; its passes of its own come at most
    // once per 300 ms, however fast or slow the windows come. The bound
    // follows from the time the test took, so a slow machine raises it.
    MonitorOptions options;
    options.passPause = std::chrono::hours(1);
    startEngine(options);
    const DWORD began = GetTickCount();
    WindowFixture many;
    ASSERT_TRUE(many.start({"window:n,count=100,w=220,h=220"}));
    EXPECT_TRUE(orva_test::pollUntil(
        [&] {
            const WindowSnapshot kept = m_engine.snapshotCopy();
            auto it = kept.find(many.pid());
            return it != kept.end() && it->second.m_windows.size() == 100u;
        },
        kGenerous))
        << "its passes did not find all its windows";
    const DWORD tookMs = GetTickCount() - began;
    EXPECT_LE(handOvers(m_debug, many.pid()), tookMs / 300 + 1) << "in " << tookMs << " ms";
    EXPECT_EQ(m_engine.passesRun(), 1u);
}

TEST_F(ReportedWindowPass, TheCensusesAroundItDoNotHandTheSameWindowsOverAgain)
{
    // The census of the crowd takes long enough for a new window to be
    // handed over by its own pass while a census runs, which may have read
    // that program before its window showed.
    startEngine(MonitorOptions());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        WindowFixture popUp;
        ASSERT_TRUE(popUp.start({"window:K,x=980,y=824,w=300,h=200"}));
        EXPECT_TRUE(orva_test::pollUntil([&] { return m_suspects.has(popUp.window("K")); }, kGenerous));
        const std::uint64_t passes = m_engine.passesRun();
        EXPECT_TRUE(orva_test::pollUntil([&] { return m_engine.passesRun() >= passes + 3; }, kGenerous));
        EXPECT_EQ(handOvers(m_debug, popUp.pid()), 1u);
    }
    EXPECT_EQ(handOvers(m_debug, m_crowd.pid()), 1u);
}

} // namespace
