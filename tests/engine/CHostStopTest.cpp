// A host written in C drives the library with monitoring running and
// windows of the fixture on the desktop: the events with their context,
// callbacks that call the interface back, stop and start again, and loading
// and unloading the library, with and without a stop.
#include "detection/PopupCheck.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;
using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;
const char kBottomRight[] = "window:K,x=980,y=824,w=300,h=200";
const char kTopRight[] = "window:K,x=980,y=0,w=300,h=200";

// How the C host prints a window handle.
std::string decimal(HWND window) { return std::to_string(static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(window))); }

std::string cornerEvent(HWND window, CornerVerdict corner)
{
    return "EVENT suspect " + decimal(window) + "|2|" + cornerLabel(corner);
}

size_t countOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

size_t indexOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The operations that make a loaded library watch in black-list mode.
const std::vector<std::string> kWatch = {"init", "setBlockType|0", "regSuspectEvent", "regBlockEvent", "start"};

class CHostStopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_hostProgram = orva_test::stageProgram(m_dir.path(), "orva_c_host.exe");
        ASSERT_TRUE(orva_test::makeDirectory(m_dir.file("data")));
        ASSERT_TRUE(m_corner.start({kBottomRight}));
    }

    std::vector<std::string> ops(std::initializer_list<std::vector<std::string>> parts)
    {
        std::vector<std::string> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    }

    // Runs the host to its end; its output lines.
    std::vector<std::string> runHost(const std::vector<std::string>& operations, DWORD timeoutMs = 120000)
    {
        orva_test::ChildProcess host;
        EXPECT_TRUE(host.start(orva_test::commandLine(m_hostProgram, operations), m_dir.path()));
        DWORD code = 99;
        EXPECT_TRUE(host.waitExit(timeoutMs, &code)) << host.output();
        EXPECT_EQ(code, 0u) << host.output();
        return host.lines();
    }

    std::string cornerSeen() const { return cornerEvent(m_corner.window("K"), CornerVerdict::BottomRight); }

    orva_test::TempDir m_dir{"orva-c-stop"};
    std::string m_hostProgram;
    WindowFixture m_corner;
};

TEST_F(CHostStopTest, EventsReachTheCHostWithItsContext)
{
    const std::string folder = m_dir.file("Toolbar");
    const std::string toolbar = orva_test::stageProgram(folder, "orva_window_fixture.exe", "Toolbar.exe");
    orva_test::ChildProcess host;
    ASSERT_TRUE(host.start(orva_test::commandLine(m_hostProgram, ops({{"load"}, kWatch,
                                                                       {"insertClientAdData|" + toolbar + "|0", "stay"}})),
                           m_dir.path()));
    ASSERT_TRUE(host.waitForText("STAYING", kGenerous)) << host.output();
    WindowFixture blocked;
    ASSERT_TRUE(blocked.launch({"window:A,onclose=ignore"}, toolbar));

    EXPECT_TRUE(host.waitForText(cornerSeen(), kGenerous)) << host.output();
    EXPECT_TRUE(host.waitForText("EVENT block " + std::to_string(blocked.pid()) + "|Toolbar.exe|" + toolbar, kGenerous))
        << host.output();
    EXPECT_TRUE(blocked.process().waitExit(kGenerous)) << "the black-listed program is gone";
    EXPECT_THAT(host.lines(), Not(Contains("EVENT bad-context")));
    host.closeInput();
    EXPECT_TRUE(host.waitExit(kGenerous));
}

TEST_F(CHostStopTest, ACallbackMayCallTheInterfaceBack)
{
    // The callback registers both events, inserts, asks for a new look at
    // every window (so that the corner is reported again) and reads a list.
    const auto lines = runHost(ops({{"load", "eventMode|reenter"}, kWatch,
                                    {"waitEvent|30000", "waitEvent|30000", "eventMode|plain", "sleep|1500",
                                     "unregSuspectEvent", "sleep|1500", "echo|settled", "blockAd", "sleep|2500",
                                     "echo|quiet", "stop|30000", "free"}}));
    EXPECT_THAT(lines, Contains("reentered 0 0 0 0 1")) << joined(lines);
    EXPECT_EQ(countOf(lines, "waited=1"), 2u) << "blockAd from the callback made the corner new again";
    EXPECT_GE(countOf(std::vector<std::string>(lines.begin(), lines.begin() + indexOf(lines, "settled")), cornerSeen()),
              2u);
    // Unregistered: the pass after blockAd finds the corner again, but says nothing.
    const size_t settled = indexOf(lines, "settled"), quiet = indexOf(lines, "quiet");
    ASSERT_LT(quiet, lines.size());
    EXPECT_EQ(countOf(std::vector<std::string>(lines.begin() + settled, lines.begin() + quiet), cornerSeen()), 0u);
    EXPECT_THAT(lines, Contains("stop=0"));
    EXPECT_THAT(lines, Contains("unloaded=1"));
}

TEST_F(CHostStopTest, StopLetsARunningEventFinishAndStartStartsAgain)
{
    // The callback sleeps 3 s: a short stop gives up, a long one returns
    // after the callback did; the library can then start again and unload.
    const auto lines = runHost(ops({{"load", "eventMode|sleep"}, kWatch,
                                    {"waitEvent|30000", "stop|100", "stop|30000", "eventMode|plain", "start",
                                     "waitEvent|30000", "stop|30000", "free", "sleep|1000", "echo|alive"}}));
    const size_t failed = indexOf(lines, "stop=-3"), eventEnd = indexOf(lines, "event-end"), stopped = indexOf(lines, "stop=0");
    ASSERT_LT(stopped, lines.size()) << joined(lines);
    EXPECT_LT(failed, eventEnd) << "the short stop returned while the callback ran";
    EXPECT_LT(eventEnd, stopped) << "the long stop waited for the callback";
    EXPECT_THAT(lines, Contains("start=0"));
    EXPECT_EQ(countOf(lines, "waited=1"), 2u) << "a new start looks at every window again";
    EXPECT_EQ(countOf(lines, "stop=0"), 2u);
    EXPECT_THAT(lines, Contains("unloaded=1"));
    EXPECT_THAT(lines, Contains("alive"));
}

TEST_F(CHostStopTest, StopFromACallbackAsksAndReturnsAtOnce)
{
    // The callback stops with a minute's time-out; had it waited for its own
    // thread, the host's stop after it could not succeed in 30 s.
    const auto lines = runHost(ops({{"load", "eventMode|stop"}, kWatch, {"waitEvent|30000", "stop|30000", "free"}}));
    EXPECT_THAT(lines, Contains("stop-in-event=-3"));
    EXPECT_THAT(lines, Contains("stop=0"));
    EXPECT_THAT(lines, Contains("unloaded=1"));
}

TEST_F(CHostStopTest, TwentyLoadsAndUnloadsWithMonitoringRunningEndEveryThread)
{
    const int cycles = 20;
    std::vector<std::string> operations = {"strict", "threads"};
    for (int i = 0; i < cycles; ++i) {
        operations.push_back("load");
        operations.insert(operations.end(), kWatch.begin(), kWatch.end());
        operations.insert(operations.end(), {"waitEvent|30000", "stop|30000", "free", "threads"});
    }
    const auto lines = runHost(operations, 200000);
    ASSERT_FALSE(lines.empty());
    const std::string before = lines.front();
    ASSERT_THAT(before, HasSubstr("threads="));
    EXPECT_EQ(countOf(lines, "waited=1"), size_t(cycles)) << "every load monitored the desktop";
    EXPECT_GE(countOf(lines, cornerSeen()), size_t(cycles));
    EXPECT_EQ(countOf(lines, "stop=0"), size_t(cycles));
    EXPECT_EQ(countOf(lines, "unloaded=1"), size_t(cycles));
    EXPECT_EQ(countOf(lines, before), size_t(cycles + 1)) << "the thread count is back after every stop";

    // Each load made its own logger again: the new-window line of the
    // corner ("新窗口进程id：<pid>，") is in the log once per load.
    const std::string log = orva_test::readFile(m_dir.file("log\\orva_c_host.OrvaAdBlock.log"));
    const std::string newWindow = orva_test::handOverPrefix(m_corner.pid());
    size_t found = 0;
    for (size_t at = log.find(newWindow); at != std::string::npos; at = log.find(newWindow, at + 1))
        ++found;
    EXPECT_GE(found, size_t(cycles));
}

// The numbers of the host's "heap=" lines, in order.
std::vector<double> heapFigures(const std::vector<std::string>& lines)
{
    std::vector<double> figures;
    for (const std::string& line : lines) {
        if (line.compare(0, 5, "heap=") == 0)
            figures.push_back(std::stod(line.substr(5)));
    }
    return figures;
}

TEST_F(CHostStopTest, WatchingKeepsNoHeapBeyondWhatALoadKeeps)
{
    // A load, init and unload alone keeps the same bytes every time (under
    // Wine about 19 KB, nearly all the C++ runtime's own); a start, a pop-up
    // reported and a stop may add a few hundred bytes to that. The watcher's
    // thread leaving its 64 KB process list behind in even one cycle of the
    // fifty is more than a kilobyte per cycle.
    const int loads = 10, watches = 50;
    const std::vector<std::string> loadAlone = {"load", "init", "free"};
    const std::vector<std::string> watching = ops({{"load"}, kWatch, {"waitEvent|30000", "stop|30000", "free"}});
    std::vector<std::string> operations = {"strict"};
    auto add = [&operations](const std::vector<std::string>& cycle, int times) {
        for (int i = 0; i < times; ++i)
            operations.insert(operations.end(), cycle.begin(), cycle.end());
    };
    // A first cycle of each before it is counted: the system's own libraries
    // (COM, WMI, the window system) load once per process.
    add(loadAlone, 1);
    operations.push_back("heap");
    add(loadAlone, loads);
    operations.push_back("heap");
    add(watching, 1);
    operations.push_back("heap");
    add(watching, watches);
    operations.push_back("heap");

    const auto lines = runHost(operations, 300000);
    const std::vector<double> heap = heapFigures(lines);
    ASSERT_EQ(heap.size(), 4u) << joined(lines);
    EXPECT_EQ(countOf(lines, "unloaded=1"), size_t(loads + watches + 2)) << "every cycle unloaded the library";
    if (orva_test::underWine()) {
        // The watcher fell back to the process list, and took it, in every cycle.
        const std::string log = orva_test::readFile(m_dir.file("log\\orva_c_host.OrvaAdBlock.log"));
        const std::string fallback = orva_test::watcherFallbackHead();
        size_t found = 0;
        for (size_t at = log.find(fallback); at != std::string::npos; at = log.find(fallback, at + 1))
            ++found;
        EXPECT_EQ(found, size_t(watches + 1));
    }
    const double perLoad = (heap[1] - heap[0]) / loads, perWatch = (heap[3] - heap[2]) / watches;
    std::printf("heap bytes kept per cycle: load, init, free %.0f; with a start, a pop-up and a stop %.0f\n", perLoad,
                perWatch);
    EXPECT_LT(perWatch - perLoad, 1400.0) << "bytes per cycle that watching keeps";
}

TEST_F(CHostStopTest, FreeLibraryWithoutStopLeavesTheLibraryWorkingAndTheHostAlive)
{
    orva_test::ChildProcess host;
    ASSERT_TRUE(host.start(
        orva_test::commandLine(m_hostProgram, ops({{"load"}, kWatch, {"waitEvent|30000", "free", "stay"}})),
        m_dir.path()));
    ASSERT_TRUE(host.waitForText("STAYING", kGenerous)) << host.output();
    EXPECT_THAT(host.lines(), Contains("unloaded=0")) << "the library's threads keep it loaded";

    // The library goes on watching after the host let go of it.
    WindowFixture later;
    ASSERT_TRUE(later.start({kTopRight}));
    EXPECT_TRUE(host.waitForText(cornerEvent(later.window("K"), CornerVerdict::TopRight), kGenerous))
        << host.output();
    Sleep(5000);
    EXPECT_TRUE(host.running()) << host.output();
    host.closeInput();
    DWORD code = 99;
    EXPECT_TRUE(host.waitExit(kGenerous, &code));
    EXPECT_EQ(code, 0u) << host.output();
}

} // namespace

