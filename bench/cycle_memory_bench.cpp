// Memory a host keeps per cycle of loading and unloading the library:
// LoadLibrary, OrvaInit, (OrvaStart, one pop-up reported, OrvaStop,)
// FreeLibrary, again and again. Prints the process's committed bytes
// (PagefileUsage: Wine reads PrivateUsage as 0) every 50 cycles and the
// growth per cycle over the first and the second half, for three ways side
// by side, each in a fresh process:
//   control  load, init, free (the floor: what loading alone costs)
//   start    load, init, start, stop, free
//   popup    load, init, start, a corner pop-up reported, stop, free
//   fresh    the same with a pop-up of a new process in every cycle
//   cycle_memory_bench [cycles=200]
//   cycle_memory_bench control|start|popup|fresh [cycles]   (one way)
#include "BenchSelf.h"

#include "OrvaAdBlockC.h"

#include "WindowFixture.h"

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

typedef int(WINAPI* NoArgFn)();
typedef int(WINAPI* StopFn)(unsigned long);
typedef int(WINAPI* IntFn)(int);
typedef int(WINAPI* RegSuspectFn)(OrvaSuspectCallback, void*);

HANDLE g_suspect = nullptr;

void WINAPI onSuspect(void*, HWND, int, const char*) { SetEvent(g_suspect); }

double committedKb()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    return counters.PagefileUsage / 1024.0;
}

template <class F>
F entry(HMODULE library, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// One cycle; false when a step failed.
bool cycle(const std::string& way)
{
    orva_test::WindowFixture fresh;
    if (way == "fresh" && !fresh.start({"window:K,x=980,y=824,w=300,h=200"}))
        return false;
    HMODULE library = LoadLibraryA("OrvaAdBlock.dll");
    if (!library)
        return false;
    bool ok = entry<NoArgFn>(library, "OrvaInit")() == ORVA_OK;
    if (ok && way != "control") {
        entry<IntFn>(library, "OrvaSetBlockType")(0);
        entry<RegSuspectFn>(library, "OrvaRegSuspectEvent")(&onSuspect, nullptr);
        ResetEvent(g_suspect);
        ok = entry<NoArgFn>(library, "OrvaStart")() == ORVA_OK;
        if (ok && (way == "popup" || way == "fresh"))
            ok = WaitForSingleObject(g_suspect, 30000) == WAIT_OBJECT_0;
        ok = entry<StopFn>(library, "OrvaStop")(30000) == ORVA_OK && ok;
    }
    FreeLibrary(library);
    return ok && GetModuleHandleA("OrvaAdBlock.dll") == nullptr;
}

int runWay(const std::string& way, int cycles)
{
    g_suspect = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    orva_test::WindowFixture corner;
    if (way == "popup" && !corner.start({"window:K,x=980,y=824,w=300,h=200"})) {
        std::printf("the fixture did not start\n");
        return 1;
    }
    // A first cycle before the baseline: the system's own DLLs (COM, WMI,
    // the window system) load once per process, not per cycle. The figure
    // over all cycles counts it too, as a measurement from the process's
    // start would.
    const double beforeFirst = committedKb();
    if (!cycle(way)) {
        std::printf("%s: the first cycle failed\n", way.c_str());
        return 1;
    }
    std::vector<double> marks{committedKb()};
    for (int i = 1; i <= cycles; ++i) {
        if (!cycle(way)) {
            std::printf("%s: cycle %d failed\n", way.c_str(), i);
            return 1;
        }
        if (i % 50 == 0)
            marks.push_back(committedKb());
    }
    std::printf("| %-7s | %6d |", way.c_str(), cycles);
    for (double mark : marks)
        std::printf(" %8.0f", mark);
    const double half = cycles / 2.0;
    const double middle = marks[marks.size() / 2];
    std::printf(" | %7.2f | %7.2f | %7.2f |\n", (middle - marks.front()) / half, (marks.back() - middle) / half,
                (marks.back() - beforeFirst) / (cycles + 1));
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "control" || first == "start" || first == "popup" || first == "fresh")
        return runWay(first, argc > 2 ? std::atoi(argv[2]) : 200);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    std::printf("committed KB after the first cycle and every 50 cycles; KB per cycle in each half, and over\n"
                "every cycle from before the first\n");
    std::printf("| way     | cycles | KB ...                                       | 1st half | 2nd half |   all   |\n");
    int status = 0;
    for (const char* way : {"control", "start", "popup", "fresh"})
        status |= runSelf(std::string(way) + " " + std::to_string(cycles));
    return status;
}
