// One census pass over a desktop with many windows of several fixture
// processes, the way that looks every window's process up afresh beside the
// way that remembers processes across passes, next to two floors measured
// in the same run: a bare EnumWindows, and a walk that reads what the census
// must read of every window (visibility, state, style, rectangle, process
// id), the class name of each window whose style and rectangle pass (as
// the census reads it) and looks each process up once. Needs orva_window_fixture.exe beside
// it and a desktop (run it like the tests).
//   census_bench [rounds]
#include "engine/ProcessLookupCache.h"
#include "engine/ProcessUtil.h"
#include "engine/WindowCensus.h"
#include "util/WinHandle.h"
#include "util/WindowClass.h"

#include "WindowFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

typedef std::chrono::steady_clock Clock;

BOOL CALLBACK countWindow(HWND, LPARAM count)
{
    ++*reinterpret_cast<size_t*>(count);
    return TRUE;
}

struct FloorWalk {
    std::vector<DWORD> pids;
    LONG_PTR keep = 0; // so that the reads are not optimised away
};

BOOL CALLBACK readWindow(HWND window, LPARAM address)
{
    FloorWalk& walk = *reinterpret_cast<FloorWalk*>(address);
    RECT rect = {0, 0, 0, 0};
    walk.keep += IsWindowVisible(window) + IsIconic(window) + GetWindowLongW(window, GWL_STYLE);
    GetWindowRect(window, &rect);
    walk.keep += rect.right;
    // The census reads the class name of a shown window of a size it takes.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    if ((style & WS_VISIBLE) && !(style & (WS_MINIMIZE | WS_DISABLED)) &&
        judgeWindowShape(rect.right - rect.left, rect.bottom - rect.top) == CensusSkip::None)
        walk.keep += static_cast<LONG_PTR>(windowClassName(window, 512).size());
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (std::find(walk.pids.begin(), walk.pids.end(), pid) == walk.pids.end())
        walk.pids.push_back(pid);
    return TRUE;
}

// The floor: every window read once, the class name of every window that
// passes the cheaper tests, every process looked up once.
size_t floorPass()
{
    FloorWalk walk;
    EnumWindows(&readWindow, reinterpret_cast<LPARAM>(&walk));
    enableDebugPrivilege();
    size_t found = 0;
    for (DWORD pid : walk.pids) {
        UniqueHandle process(OpenProcess(kProcessQueryAccess, FALSE, pid));
        if (process)
            found += imagePathOfProcess(process.get()).size();
    }
    return found + static_cast<size_t>(walk.keep & 1);
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

double medianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

struct Scenario {
    const char* what;
    int processes;
    int windowsEach;
    const char* keys; // the fixture's window keys
    bool qualifying;
};

bool runScenario(const Scenario& s, int rounds)
{
    std::vector<std::unique_ptr<orva_test::WindowFixture>> fixtures;
    for (int p = 0; p < s.processes; ++p) {
        fixtures.push_back(std::make_unique<orva_test::WindowFixture>());
        const std::string spec = "window:w,count=" + std::to_string(s.windowsEach) + "," + s.keys;
        if (!fixtures.back()->start({spec})) {
            std::printf("fixture not started\n");
            return false;
        }
    }

    // What the census found of ours, to show the scenario is what it says.
    const WindowSnapshot check = takeWindowSnapshot();
    size_t found = 0;
    for (auto& f : fixtures) {
        auto it = check.find(f->pid());
        if (it != check.end())
            found += it->second.m_windows.size();
    }
    const size_t expected = s.qualifying ? static_cast<size_t>(s.processes * s.windowsEach) : 0;
    if (found != expected) {
        std::printf("%s: the census found %u of the fixtures' windows, not %u\n", s.what,
                    static_cast<unsigned>(found), static_cast<unsigned>(expected));
        return false;
    }

    // The remembering census as the loop runs it: one pass fills the
    // memory, the measured passes find the processes in it.
    ProcessLookupCache processes;
    takeWindowSnapshot(processes);
    std::vector<double> fresh, remembered, floor, enumeration;
    size_t desktopWindows = 0;
    for (int r = 0; r < rounds; ++r) {
        // Interleaved, so that a noisy moment of the machine hits all alike.
        Clock::time_point t0 = Clock::now();
        takeWindowSnapshot();
        fresh.push_back(msSince(t0));
        t0 = Clock::now();
        takeWindowSnapshot(processes);
        remembered.push_back(msSince(t0));
        t0 = Clock::now();
        floorPass();
        floor.push_back(msSince(t0));
        t0 = Clock::now();
        size_t count = 0;
        EnumWindows(&countWindow, reinterpret_cast<LPARAM>(&count));
        enumeration.push_back(msSince(t0));
        desktopWindows = count;
    }
    const double today = medianMs(fresh), now = medianMs(remembered), f = medianMs(floor), e = medianMs(enumeration);
    std::printf("| %-34s | %5u | %5u | %9.2f | %9.2f | %9.2f | %8.3f | %6.2f | %6.2f |\n", s.what,
                static_cast<unsigned>(desktopWindows), static_cast<unsigned>(found), today, now, f, e,
                f > 0 ? today / f : 0.0, f > 0 ? now / f : 0.0);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    // Wine starts the desktop's own process with the first program that
    // needs it, handing it that program's error output: let it be this one,
    // not a fixture whose output pipe must close when it ends.
    GetDesktopWindow();
    const Scenario scenarios[] = {
        {"10 qualifying, 5 processes", 5, 2, "w=300,h=300", true},
        {"100 qualifying, 5 processes", 5, 20, "w=300,h=300", true},
        {"500 qualifying, 10 processes", 10, 50, "w=300,h=300", true},
        {"500 too small (size test), 10 pr.", 10, 50, "w=150,h=150", false},
        {"500 hidden (first test), 10 pr.", 10, 50, "w=300,h=300,state=hidden", false},
    };
    std::printf("census pass, median of %d rounds (ms); ratios to the floor walk\n", rounds);
    std::printf("| %-34s | %5s | %5s | %9s | %9s | %9s | %8s | %6s | %6s |\n", "scenario", "top", "ours",
                "fresh", "remember", "floor", "enum", "fr/fl", "re/fl");
    std::printf("|%s|-----:|------:|----------:|----------:|----------:|---------:|-------:|-------:|\n",
                std::string(36, '-').c_str());
    for (const Scenario& s : scenarios) {
        if (!runScenario(s, rounds))
            return 1;
    }

    // The part of a qualifying window's cost that the process lookup takes.
    orva_test::WindowFixture one;
    if (!one.start({"window:w"}))
        return 1;
    const int calls = 500;
    auto t0 = Clock::now();
    for (int i = 0; i < calls; ++i)
        enableDebugPrivilege();
    auto t1 = Clock::now();
    for (int i = 0; i < calls; ++i)
        getProcessImagePath(one.pid());
    auto t2 = Clock::now();
    std::printf("enableDebugPrivilege: %.1f us per call; getProcessImagePath (with it): %.1f us per call\n",
                std::chrono::duration<double, std::micro>(t1 - t0).count() / calls,
                std::chrono::duration<double, std::micro>(t2 - t1).count() / calls);
    return 0;
}
