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

#include <map>
#include <mutex>
#include <string>

using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;
const char kCrowd[] = "window:w,count=300,w=220,h=220";

struct Suspects {
    std::mutex mutex;
    std::map<HWND, int> windows; // how many suspect events each window had
    OrvaSuspectEvent event()
    {
        return [this](HWND const& window, int, const std::string&) {
            std::lock_guard<std::mutex> lock(mutex);
            ++windows[window];
        };
    }
    bool has(HWND window) { return count(window) != 0; }
    int count(HWND window)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = windows.find(window);
        return it == windows.end() ? 0 : it->second;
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

// A program that keeps opening pop-ups, one every few tens of milliseconds,
// is handed over again and again, by the passes of its reported windows and
// by the censuses; each of its windows is tested, and reported, once.
TEST_F(ReportedWindowPass, EachWindowOfAProgramThatKeepsOpeningWindowsIsReportedOnce)
{
    startEngine(MonitorOptions());
    const int kWindows = 24;
    WindowFixture popUps;
    ASSERT_TRUE(popUps.start({"window:p0,x=980,y=824,w=300,h=200"}));
    for (int i = 1; i < kWindows; ++i) {
        Sleep(40);
        ASSERT_TRUE(popUps.command("open window:p" + std::to_string(i) + ",x=980,y=824,w=300,h=200"));
    }
    std::vector<HWND> windows;
    for (int i = 0; i < kWindows; ++i)
        windows.push_back(popUps.window("p" + std::to_string(i)));
    for (HWND window : windows)
        ASSERT_TRUE(orva_test::pollUntil([&] { return m_suspects.has(window); }, kGenerous));
    // Long enough for any pass that would test a window again to have done so.
    const std::uint64_t passes = m_engine.passesRun();
    EXPECT_TRUE(orva_test::pollUntil([&] { return m_engine.passesRun() >= passes + 4; }, kGenerous));
    Sleep(700);
    EXPECT_GE(handOvers(m_debug, popUps.pid()), 2u) << "the program was handed over once only";
    for (int i = 0; i < kWindows; ++i)
        EXPECT_EQ(m_suspects.count(windows[i]), 1) << "window p" << i;
}

// A window that no hook reports, such as one shown seconds after it was
// made (under Wine no showing crosses processes), is found by a census; the
// census hands it over as it takes it, not once the whole desktop is read.
// The passes here run on the test's thread, without the hook: a pass of its
// own can only have come from the census.
TEST_F(ReportedWindowPass, ACensusHandsAWindowNewToItsProcessOverAsItTakesIt)
{
    m_engine.regSuspectEvent(m_suspects.event());
    WindowFixture late;
    ASSERT_TRUE(late.start({"window:K,x=980,y=824,w=300,h=200,state=hidden"}));
    m_engine.monitorPass();
    ASSERT_EQ(handOvers(m_debug, m_crowd.pid()), 1u);
    EXPECT_EQ(handOvers(m_debug, late.pid()), 0u);

    ASSERT_TRUE(late.command("show K"));
    m_engine.monitorPass();
    EXPECT_EQ(m_engine.reportedWindowPassesRun(), 1u) << "the census handed it over at its end";
    EXPECT_EQ(handOvers(m_debug, late.pid()), 1u);
    EXPECT_TRUE(orva_test::pollUntil([&] { return m_suspects.has(late.window("K")); }, kGenerous));

    m_engine.monitorPass();
    EXPECT_EQ(handOvers(m_debug, late.pid()), 1u) << "the next census handed it over again";
    EXPECT_EQ(handOvers(m_debug, m_crowd.pid()), 1u);
    EXPECT_EQ(m_suspects.count(late.window("K")), 1);
}

} // namespace
