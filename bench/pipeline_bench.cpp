// Latency of the monitoring pipeline on real windows, and what the loop
// costs the host's processor. Figures only:
//   - from a window appearing to its suspect event (corner pop-up);
//   - from a black-listed program's window appearing to the program's end;
//   - from a window appearing to the monitoring loop handing its process
//     over, on its own and while a worker asks a hung window to close (the
//     close request waits up to 1 s for it, the worker another second);
//   - processor time of the loop per minute with 30 qualifying windows that
//     do not change;
//   - ten corner pop-ups of ten processes shown at one moment (hidden
//     windows made visible together): the first, the median and the last
//     suspect event, beside one pop-up shown the same way alone;
//   - from a window appearing to its suspect event while another program
//     shows 2,000 qualifying windows, beside the empty desktop (the first
//     figure).
// The design's floor: up to one 300 ms pause of the loop plus the worker's
// 500 ms pause for a suspect event; plus the 1 s wait of enforcement for an
// end (which needs no 500 ms pause: classification settles it).
// Each way of running the loop is measured in a process of its own, one
// after the other in one run: as before (every window's process looked up
// in every pass, a fixed 300 ms pause) and as now (processes remembered, a
// new window wakes the loop).
//   pipeline_bench [runs=20] [cpuSeconds=60]
//   pipeline_bench before|now [runs] [cpuSeconds]   (one way)
#include "BenchClock.h"
#include "BenchSelf.h"
#include "engine/AdBlockEngine.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <tlhelp32.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

using orva_test::WindowFixture;

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::map<HWND, double> g_suspectTimes; // the first suspect event of each window

const char* g_way = "";

void report(const char* what, std::vector<double> samples, const char* floor)
{
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    const double p95 = samples[std::min(samples.size() - 1, static_cast<size_t>(samples.size() * 0.95))];
    std::printf("| %-6s | %-42s | %4u | %7.1f | %7.1f | %7.1f | %7.1f | %-13s |\n", g_way, what,
                static_cast<unsigned>(samples.size()), median, p95, samples.front(), samples.back(), floor);
    std::fflush(stdout);
}

// "准备关闭窗口【<handle>】", the close request of enforcement
std::string closingPrefix(HWND window)
{
    std::ostringstream out;
    out << "\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xb4\xb0\xbf\xda\xa1\xbe" << static_cast<const void*>(window);
    return out.str();
}

// From a new fixture window shown to its hand-over line; negative on failure.
double handOverMs(const orva_test::DebugOutputCapture& debug)
{
    WindowFixture fixture;
    if (!fixture.start({"window:N"}))
        return -1;
    const double shown = nowMs();
    const std::string prefix = orva_test::handOverPrefix(fixture.pid());
    if (!orva_test::pollUntil([&] { return debug.contains(prefix); }, 30000, 2))
        return -1;
    return nowMs() - shown;
}

int runChild(const std::string& way, int runs, int cpuSeconds)
{
    return runSelf(way + " " + std::to_string(runs) + " " + std::to_string(cpuSeconds));
}

// Processor time of each thread of this process, by thread id.
std::map<DWORD, double> threadProcessorMs()
{
    std::map<DWORD, double> times;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return times;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL ok = Thread32First(snapshot, &entry); ok; ok = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != GetCurrentProcessId())
            continue;
        HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
        FILETIME created, exited, kernel, user;
        if (thread && GetThreadTimes(thread, &created, &exited, &kernel, &user))
            times[entry.th32ThreadID] = fileTimeMs(kernel) + fileTimeMs(user);
        if (thread)
            CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return times;
}

double processorMs()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return fileTimeMs(kernel) + fileTimeMs(user);
}

int runWay(const std::string& way, int runs, int cpuSeconds);

// From a new corner pop-up of a fixture program shown to its suspect event,
// once per run.
bool measureNewPopUps(int runs, const char* where, std::vector<double>& samples)
{
    for (int i = 0; i < runs; ++i) {
        WindowFixture fixture;
        if (!fixture.start({"window:K,x=980,y=824,w=300,h=200"}))
            return false;
        const double shown = nowMs();
        const HWND window = fixture.window("K");
        std::unique_lock<std::mutex> lock(g_mutex);
        if (!g_changed.wait_for(lock, std::chrono::seconds(60), [&] { return g_suspectTimes.count(window) != 0; })) {
            std::printf("no suspect event%s in run %d\n", where, i);
            return false;
        }
        samples.push_back(g_suspectTimes[window] - shown);
    }
    return true;
}

// n corner pop-ups of n fixture processes, created hidden and then shown at
// one moment; adds to first, median and last the times from that moment to
// the first, the median and the last of their suspect events.
bool measureShownTogether(int n, int runs, std::vector<double>& first, std::vector<double>& median,
                          std::vector<double>& last)
{
    for (int i = 0; i < runs; ++i) {
        std::vector<std::unique_ptr<WindowFixture>> fixtures;
        for (int f = 0; f < n; ++f) {
            fixtures.push_back(std::make_unique<WindowFixture>());
            if (!fixtures.back()->start({"window:K,x=980,y=824,w=300,h=200,state=hidden"}))
                return false;
        }
        Sleep(400); // a pass sees them hidden first
        const double shown = nowMs();
        for (auto& f : fixtures)
            f->process().writeInput("show K\n");
        std::vector<double> times;
        std::unique_lock<std::mutex> lock(g_mutex);
        for (auto& f : fixtures) {
            const HWND window = f->window("K");
            if (!g_changed.wait_for(lock, std::chrono::seconds(30),
                                    [&] { return g_suspectTimes.count(window) != 0; })) {
                std::printf("no suspect event for %d pop-ups shown together in run %d\n", n, i);
                return false;
            }
            times.push_back(g_suspectTimes[window] - shown);
        }
        std::sort(times.begin(), times.end());
        first.push_back(times.front());
        median.push_back(times[times.size() / 2]);
        last.push_back(times.back());
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string first = argc > 1 ? argv[1] : "";
    if (first == "before" || first == "now")
        return runWay(first, argc > 2 ? std::atoi(argv[2]) : 20, argc > 3 ? std::atoi(argv[3]) : 60);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int cpuSeconds = argc > 2 ? std::atoi(argv[2]) : 60;
    std::printf("| way    | %-42s | runs |  median |     p95 |     min |     max | floor         |\n", "from");
    std::printf("|--------|--------------------------------------------|-----:|--------:|--------:|--------:|--------:|"
                "---------------|\n");
    std::fflush(stdout);
    // The desktop's own process must not come with a fixture (see census_bench).
    GetDesktopWindow();
    const int before = runChild("before", runs, cpuSeconds);
    const int now = runChild("now", runs, cpuSeconds);
    return before || now;
}

namespace {

int runWay(const std::string& way, int runs, int cpuSeconds)
{
    g_way = way == "now" ? "now" : "before";

    orva_test::TempDir dir("orva-pipeline-bench");
    const std::string blackDir = dir.file("Toolbar");
    orva_test::makeDirectory(blackDir);
    const std::string blackProgram = orva_test::stageProgram(blackDir, "orva_window_fixture.exe");

    auto model = ruleStore().getModel();
    model->setBlockType(0);
    model->insertClientAdData(toLowerAscii(blackProgram));

    AdBlockEngine engine;
    MonitorOptions options;
    options.rememberProcesses = options.wakeOnNewWindows = way == "now";
    engine.setMonitorOptions(options);
    engine.regSuspectEvent([](HWND const& window, int, const std::string&) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_suspectTimes.insert(std::make_pair(window, nowMs()));
        g_changed.notify_all();
    });
    engine.start();
    Sleep(1000);
    if (options.wakeOnNewWindows && !engine.newWindowHookRunning())
        std::printf("| %-6s | the new-window hook could not be set: the regular passes alone |\n", g_way);

    std::vector<double> suspect;
    if (!measureNewPopUps(runs, "", suspect))
        return 1;
    report("window shown -> suspect event", suspect, "300 + 500 ms");

    std::vector<double> oneFirst, oneMedian, oneLast, tenFirst, tenMedian, tenLast;
    if (!measureShownTogether(1, runs, oneFirst, oneMedian, oneLast) ||
        !measureShownTogether(10, runs, tenFirst, tenMedian, tenLast))
        return 1;
    report("one hidden pop-up shown -> suspect event", oneFirst, "300 + 500 ms");
    report("ten shown together -> first suspect event", tenFirst, "the line above");
    report("ten shown together -> median suspect event", tenMedian, "the line above");
    report("ten shown together -> last suspect event", tenLast, "the line above");

    {
        // Another program shows 2,000 qualifying windows; its own hand-over
        // and window tests are over before the measured pop-ups appear.
        // Made 500 at a time: the fixture reports its start within 30 s.
        WindowFixture crowd;
        if (!crowd.start({"window:a,count=500,w=300,h=300"}) ||
            !crowd.command("open window:b,count=500,w=300,h=300", 300000) ||
            !crowd.command("open window:c,count=500,w=300,h=300", 300000) ||
            !crowd.command("open window:d,count=500,w=300,h=300", 300000)) {
            std::printf("the program with 2,000 windows did not start\n");
            return 1;
        }
        Sleep(15000);
        std::vector<double> crowded;
        if (!measureNewPopUps(runs, " beside 2,000 windows", crowded))
            return 1;
        report("... beside 2,000 windows of another program", crowded, "first line");
    }

    std::vector<double> ended;
    for (int i = 0; i < runs; ++i) {
        WindowFixture fixture;
        if (!fixture.start({"window:A,onclose=ignore"}, blackProgram))
            return 1;
        const double shown = nowMs();
        if (!fixture.process().waitExit(30000)) {
            std::printf("black-listed program not ended in run %d\n", i);
            return 1;
        }
        ended.push_back(nowMs() - shown);
    }
    report("black-listed window shown -> program ended", ended, "300 + 1000 ms");

    // A program whose window hangs is black-listed once it hangs, and blockAd
    // hands it over again: a worker then waits on its close request.
    const std::string hungDir = dir.file("Hung");
    orva_test::makeDirectory(hungDir);
    const std::string hungProgram = orva_test::stageProgram(hungDir, "orva_window_fixture.exe");
    orva_test::DebugOutputCapture debug;
    std::vector<double> alone, whileHung;
    for (int i = 0; i < runs; ++i) {
        const double plain = handOverMs(debug);
        WindowFixture hung;
        if (plain < 0 || !hung.start({"window:H,thread=own,onclose=ignore"}, hungProgram) ||
            !hung.command("hang H")) {
            std::printf("no hand-over or no hung window in run %d\n", i);
            return 1;
        }
        model->insertClientAdData(toLowerAscii(hungProgram));
        engine.blockAd();
        const std::string closing = closingPrefix(hung.window("H"));
        const bool closingHung = orva_test::pollUntil([&] { return debug.contains(closing); }, 30000, 2);
        const double busy = closingHung ? handOverMs(debug) : -1;
        model->removeClientAdData(toLowerAscii(hungProgram));
        if (busy < 0 || !hung.process().waitExit(30000)) {
            std::printf("the hung program was not closed and ended in run %d\n", i);
            return 1;
        }
        alone.push_back(plain);
        whileHung.push_back(busy);
    }
    report("window shown -> hand-over", alone, "up to 300 ms");
    report("... while a worker closes a hung window", whileHung, "the line above");

    model->setBlockType(-1);
    WindowFixture thirty;
    if (!thirty.start({"window:W,count=30,w=220,h=220"}))
        return 1;
    Sleep(2000);
    const std::uint64_t passesBefore = engine.passesRun();
    const std::map<DWORD, double> threadsBefore = threadProcessorMs();
    const double cpuBefore = processorMs();
    const double wallBefore = nowMs();
    Sleep(static_cast<DWORD>(cpuSeconds) * 1000);
    const double cpu = processorMs() - cpuBefore;
    const double wall = nowMs() - wallBefore;
    const double passesPerMinute = static_cast<double>(engine.passesRun() - passesBefore) * 60000.0 / wall;
    std::vector<double> perThread;
    for (const auto& t : threadProcessorMs()) {
        auto before = threadsBefore.find(t.first);
        perThread.push_back((t.second - (before == threadsBefore.end() ? 0 : before->second)) * 60000.0 / wall);
    }
    std::sort(perThread.rbegin(), perThread.rend());
    perThread.resize(std::min<size_t>(perThread.size(), 3));
    std::string busiest;
    for (double ms : perThread)
        busiest += (busiest.empty() ? "" : ", ") + std::to_string(static_cast<int>(ms + 0.5));
    std::printf("| %-6s | idle loop, 30 unchanged qualifying windows: %.0f ms processor time per minute "
                "(%.2f %% of one core, over %.0f s); busiest threads %s ms per minute; %.0f passes per minute |\n",
                g_way, cpu * 60000.0 / wall, 100.0 * cpu / wall, wall / 1000.0, busiest.c_str(), passesPerMinute);
    std::fflush(stdout);
    // The monitoring thread runs for ever; end without waiting for it.
    ExitProcess(0);
}

} // namespace
