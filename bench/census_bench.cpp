// One census pass over a desktop with many windows of several fixture
// processes, next to a bare EnumWindows over the same desktop, so that the
// difference shows what the census adds per window. Needs
// orva_window_fixture.exe beside it and a desktop (run it like the tests).
//   census_bench [rounds]
#include "engine/ProcessUtil.h"
#include "engine/WindowCensus.h"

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

    std::vector<double> census, enumeration;
    size_t desktopWindows = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        const WindowSnapshot snapshot = takeWindowSnapshot();
        auto t1 = Clock::now();
        size_t count = 0;
        EnumWindows(&countWindow, reinterpret_cast<LPARAM>(&count));
        auto t2 = Clock::now();
        desktopWindows = count;
        census.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        enumeration.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    }
    const double c = medianMs(census), e = medianMs(enumeration);
    std::printf("%-34s %6u %8u %10.2f %10.3f %7.1f %10.1f\n", s.what, static_cast<unsigned>(desktopWindows),
                static_cast<unsigned>(found), c, e, e > 0 ? c / e : 0.0,
                1000.0 * (c - e) / (s.processes * s.windowsEach));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const Scenario scenarios[] = {
        {"10 qualifying, 5 processes", 5, 2, "w=300,h=300", true},
        {"100 qualifying, 5 processes", 5, 20, "w=300,h=300", true},
        {"500 qualifying, 10 processes", 10, 50, "w=300,h=300", true},
        {"500 too small (size test), 10 pr.", 10, 50, "w=150,h=150", false},
        {"500 hidden (first test), 10 pr.", 10, 50, "w=300,h=300,state=hidden", false},
    };
    std::printf("census pass against EnumWindows alone, median of %d rounds\n", rounds);
    std::printf("%-34s %6s %8s %10s %10s %7s %10s\n", "scenario", "top", "recorded", "census ms", "enum ms",
                "ratio", "us/window");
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
