// Corner pop-ups through a host on a desktop of several monitors or with a
// taskbar at the top or left. Wine reads its monitors and work area only
// when its wineserver starts, so this program runs on a desktop of its own
// that monitor_corners_test.sh lays out; ORVA_MONITOR_LAYOUT names the
// layout it made ("<count> monitors, <what>"), and the program checks it
// sees that many monitors before it judges anything.
#include "TestSupport.h"
#include "WindowFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using orva_test::WindowFixture;

namespace {

const DWORD kGenerous = 30000;
// Once the true corners are in, the other windows of the same fixture, all
// tested in the same pass, have long had their chance to be reported.
const DWORD kStragglersMs = 2000;
const int kWinW = 300, kWinH = 200;

// "右上角窗口", "左下角窗口", "右下角窗口"
const char kTopRight[] = "\xd3\xd2\xc9\xcf\xbd\xc7\xb4\xb0\xbf\xda";
const char kBottomLeft[] = "\xd7\xf3\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda";
const char kBottomRight[] = "\xd3\xd2\xcf\xc2\xbd\xc7\xb4\xb0\xbf\xda";

struct Monitor {
    RECT area, work;
    bool primary;
};

BOOL CALLBACK addMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list)
{
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info))
        reinterpret_cast<std::vector<Monitor>*>(list)->push_back(
            {info.rcMonitor, info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0});
    return TRUE;
}

std::vector<Monitor> monitors()
{
    std::vector<Monitor> list;
    EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&list));
    return list;
}

std::string rectText(const RECT& r)
{
    char text[80];
    std::snprintf(text, sizeof text, "(%ld,%ld,%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

// One window of the grid: where it sits and what it should be reported as.
struct GridWindow {
    std::string name;
    int x, y;
    const char* label; // null: no report
};

// Along one edge of a work area: flush with the near edge, 60 and 100 px in,
// the centre, 100 and 60 px in from the far edge, flush with it.
std::vector<int> gridStops(int low, int high, int size)
{
    const int farEdge = high - size;
    return {low, low + 60, low + 100, (low + high - size) / 2, farEdge - 100, farEdge - 60, farEdge};
}

std::vector<GridWindow> gridOf(const RECT& work, int monitorIndex)
{
    const std::vector<int> xs = gridStops(work.left, work.right, kWinW);
    const std::vector<int> ys = gridStops(work.top, work.bottom, kWinH);
    std::vector<GridWindow> grid;
    for (size_t i = 0; i < xs.size(); ++i) {
        for (size_t j = 0; j < ys.size(); ++j) {
            const bool left = i == 0, right = i + 1 == xs.size(), top = j == 0, bottom = j + 1 == ys.size();
            const char* label = right && top ? kTopRight : left && bottom ? kBottomLeft : right && bottom ? kBottomRight
                                                                                                     : nullptr;
            grid.push_back({"m" + std::to_string(monitorIndex) + "x" + std::to_string(i) + "y" + std::to_string(j),
                            xs[i], ys[j], label});
        }
    }
    return grid;
}

class MonitorCornersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* layout = std::getenv("ORVA_MONITOR_LAYOUT");
        if (!layout)
            GTEST_SKIP() << "runs on the desktops monitor_corners_test.sh lays out";
        m_layout = layout;
        m_expectedMonitors = std::atoi(layout);
        m_hostProgram = orva_test::stageProgram(m_dir.path());
        orva_test::makeDirectory(m_dir.file("data"));
        ASSERT_TRUE(m_host.start(orva_test::commandLine(m_hostProgram, {"init", "regSuspectEvent", "setBlockType|0",
                                                                       "start", "stay"}),
                                 m_dir.path()) &&
                    m_host.waitForText("STAYING", kGenerous));
    }

    // The different suspect events the host printed for window ("code|text").
    // While a fixture is still creating its grid, the census sees its set of
    // windows change and may hand a window over again; how often a window is
    // reported is not this test's concern, what it is reported as is.
    std::set<std::string> eventsFor(HWND window)
    {
        const std::string head = "EVENT suspect " + orva_test::handleText(window) + "|";
        std::set<std::string> found;
        for (const std::string& line : m_host.lines())
            if (line.compare(0, head.size(), head) == 0)
                found.insert(line.substr(head.size()));
        return found;
    }

    orva_test::TempDir m_dir{"orva-monitors"};
    std::string m_layout;
    int m_expectedMonitors = 0;
    std::string m_hostProgram;
    orva_test::ChildProcess m_host;
};

// On each monitor a 7 x 7 grid of 300 x 200 windows: flush with the work
// area's edges, 60 and 100 px in, centred. Only the true corners of each
// monitor are reported, each with its own corner's label.
TEST_F(MonitorCornersTest, GridOnEveryMonitorReportsItsTrueCornersOnly)
{
    const std::vector<Monitor> screens = monitors();
    ASSERT_EQ(static_cast<int>(screens.size()), m_expectedMonitors) << m_layout;
    std::vector<std::vector<GridWindow>> grids;
    std::vector<WindowFixture> fixtures(screens.size());
    for (size_t m = 0; m < screens.size(); ++m) {
        std::printf("monitor %d%s: %s, work area %s\n", static_cast<int>(m), screens[m].primary ? " (primary)" : "",
                    rectText(screens[m].area).c_str(), rectText(screens[m].work).c_str());
        grids.push_back(gridOf(screens[m].work, static_cast<int>(m)));
        std::vector<std::string> specs;
        for (const GridWindow& g : grids.back())
            specs.push_back("window:" + g.name + ",x=" + std::to_string(g.x) + ",y=" + std::to_string(g.y) +
                            ",w=" + std::to_string(kWinW) + ",h=" + std::to_string(kWinH));
        ASSERT_TRUE(fixtures[m].start(specs)) << fixtures[m].output();
    }

    // Every true corner's event first, then time for any false one.
    EXPECT_TRUE(orva_test::pollUntil(
        [&] {
            for (size_t m = 0; m < grids.size(); ++m)
                for (const GridWindow& g : grids[m])
                    if (g.label && eventsFor(fixtures[m].window(g.name)).empty())
                        return false;
            return true;
        },
        kGenerous))
        << m_host.output();
    Sleep(kStragglersMs);

    for (size_t m = 0; m < grids.size(); ++m) {
        int reports = 0, wrong = 0;
        for (const GridWindow& g : grids[m]) {
            const std::set<std::string> events = eventsFor(fixtures[m].window(g.name));
            reports += events.empty() ? 0 : 1;
            const std::set<std::string> expected =
                g.label ? std::set<std::string>{std::string("2|") + g.label} : std::set<std::string>{};
            if (events != expected)
                ++wrong;
            EXPECT_EQ(events, expected) << "monitor " << m << " " << rectText(screens[m].work) << ", window "
                                        << g.name << " at (" << g.x << "," << g.y << ")";
        }
        std::printf("monitor %d: %d windows reported, %d windows judged wrongly, of %d\n", static_cast<int>(m), reports,
                    wrong, static_cast<int>(grids[m].size()));
    }
}

// A window in the top-right corner of a monitor smaller than the primary,
// larger than a quarter of that monitor's work area but not of the
// primary's: too large for a pop-up where it is.
TEST_F(MonitorCornersTest, SizeLimitIsAQuarterOfTheWindowsOwnMonitor)
{
    const std::vector<Monitor> screens = monitors();
    ASSERT_EQ(static_cast<int>(screens.size()), m_expectedMonitors) << m_layout;
    const Monitor* primary = nullptr;
    const Monitor* smaller = nullptr;
    for (const Monitor& s : screens)
        (s.primary ? primary : smaller) = &s;
    ASSERT_NE(primary, nullptr);
    if (!smaller)
        GTEST_SKIP() << "one monitor only";
    auto area = [](const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); };
    // Just over a quarter of the smaller work area, with that area's shape.
    const RECT& work = smaller->work;
    const int w = (work.right - work.left) / 2 + 8, h = (work.bottom - work.top) / 2 + 8;
    ASSERT_LT(4LL * w * h, area(primary->work)) << "the layout's second monitor must be the smaller one";
    WindowFixture big, small;
    ASSERT_TRUE(big.start({"window:big,x=" + std::to_string(work.right - w) + ",y=" + std::to_string(work.top) +
                           ",w=" + std::to_string(w) + ",h=" + std::to_string(h)}));
    // The same corner with a window of a quarter: reported, and a sign
    // that the big one has had its test.
    ASSERT_TRUE(small.start({"window:small,x=" + std::to_string(work.right - w + 16) + ",y=" +
                             std::to_string(work.top) + ",w=" + std::to_string(w - 16) + ",h=" +
                             std::to_string(h - 8)}));
    EXPECT_TRUE(orva_test::pollUntil([&] { return !eventsFor(small.window("small")).empty(); }, kGenerous))
        << m_host.output();
    Sleep(kStragglersMs);
    EXPECT_EQ(eventsFor(small.window("small")), std::set<std::string>{std::string("2|") + kTopRight});
    EXPECT_EQ(eventsFor(big.window("big")), std::set<std::string>{}) << m_host.output();
}

} // namespace
