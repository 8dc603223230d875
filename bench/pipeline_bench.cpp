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
// Costs that grow with a crowded desktop or a flood of windows (the current
// way only; each figure beside its floor, measured in the same run):
//   - a pop-up shown together with a black-listed program (one hand-over,
//     whose block sweep waits 1 s), beside a pop-up shown alone;
//   - OrvaStop while a census of the crowd (programs of up to 2,000 windows
//     each) runs, beside the census's length;
//   - at start beside the crowd: from the pop-up's hand-over (with the
//     crowd's) to its suspect event, beside the 500 ms pause;
//   - a window shown 4 s after it was made (no hook reports it), beside
//     500 ms plus one bare walk of the desktop (style, rectangle and process
//     of each window).
//   pipeline_bench growth [crowd=2000] [runs=5]
// A program that opens windows one every gap ms: processor time of the host
// with the library beside a naive poller doing the same job (a census every
// 300 ms, each window new to it tested once), hand-overs, and how often the
// most reported window was reported.
//   pipeline_bench flood [windows=2000] [gapMs=20]
//   pipeline_bench [runs=20] [cpuSeconds=60]
//   pipeline_bench before|now [runs] [cpuSeconds]   (one way)
#include "BenchClock.h"
#include "BenchSelf.h"
#include "detection/PopupCheck.h"
#include "engine/AdBlockEngine.h"
#include "engine/WindowCensus.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include "TestSupport.h"
#include "WindowFixture.h"

#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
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

// A copy of the fixture in dir's Toolbar folder, on the client black list in
// black-list mode: the program a run blocks beside its pop-ups.
std::string stageBlackListedProgram(const orva_test::TempDir& dir)
{
    const std::string blackDir = dir.file("Toolbar");
    orva_test::makeDirectory(blackDir);
    const std::string blackProgram = orva_test::stageProgram(blackDir, "orva_window_fixture.exe");
    auto model = ruleStore().getModel();
    model->setBlockType(0);
    model->insertClientAdData(toLowerAscii(blackProgram));
    return blackProgram;
}

int runWay(const std::string& way, int runs, int cpuSeconds);
int runGrowth(int crowd, int runs);
int runFlood(const std::string& way, int windows, int gapMs);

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
    if (first == "growth") {
        GetDesktopWindow();
        return runGrowth(argc > 2 ? std::atoi(argv[2]) : 2000, argc > 3 ? std::atoi(argv[3]) : 5);
    }
    if (first == "flood") {
        const std::string windows = argc > 2 ? argv[2] : "2000", gap = argc > 3 ? argv[3] : "20";
        GetDesktopWindow();
        std::printf("a program opening %s windows %s ms apart:\n", windows.c_str(), gap.c_str());
        const int library = runSelf("flood-library " + windows + " " + gap);
        const int poller = runSelf("flood-poller " + windows + " " + gap);
        return library || poller;
    }
    if (first == "flood-library" || first == "flood-poller")
        return runFlood(first, argc > 2 ? std::atoi(argv[2]) : 2000, argc > 3 ? std::atoi(argv[3]) : 20);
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
    const std::string blackProgram = stageBlackListedProgram(dir);
    auto model = ruleStore().getModel();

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

namespace {

const char kCorner[] = "x=980,y=824,w=300,h=200";

void reportRow(const char* what, std::vector<double> samples, const std::string& floor)
{
    if (samples.empty()) {
        std::printf("| %-58s | none |\n", what);
        return;
    }
    std::sort(samples.begin(), samples.end());
    std::printf("| %-58s | %4u | %7.1f | %7.1f | %7.1f | %-30s |\n", what, static_cast<unsigned>(samples.size()),
                samples[samples.size() / 2], samples.front(), samples.back(), floor.c_str());
    std::fflush(stdout);
}

double medianOf(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

// Where the floor walk leaves what it read, so that no read is left out.
volatile LONG_PTR g_walkSink = 0;

// The floor of a census: every window's style, rectangle and process read.
BOOL CALLBACK readForWalk(HWND window, LPARAM keep)
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    *reinterpret_cast<LONG_PTR*>(keep) += GetWindowLongW(window, GWL_STYLE) + rect.right + static_cast<LONG_PTR>(pid);
    return TRUE;
}

double bareWalkMs()
{
    LONG_PTR keep = 0;
    const double t0 = nowMs();
    EnumWindows(&readForWalk, reinterpret_cast<LPARAM>(&keep));
    const double ms = nowMs() - t0;
    g_walkSink = g_walkSink + keep;
    return ms;
}

double suspectTimeOf(HWND window, double timeoutMs)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    if (!g_changed.wait_for(lock, std::chrono::milliseconds(static_cast<long long>(timeoutMs)),
                            [&] { return g_suspectTimes.count(window) != 0; }))
        return -1;
    return g_suspectTimes[window];
}

OrvaSuspectEvent recordSuspects()
{
    return [](HWND const& window, int, const std::string&) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_suspectTimes.insert(std::make_pair(window, nowMs()));
        g_changed.notify_all();
    };
}

// The crowd in programs of at most 2,000 windows each: Wine refuses a
// program many more.
bool startCrowd(std::vector<std::unique_ptr<WindowFixture>>& crowd, int windows)
{
    const int kChunk = 500, kPerProgram = 2000;
    for (int made = 0; made < windows; made += kChunk) {
        if (made % kPerProgram == 0)
            crowd.push_back(std::make_unique<WindowFixture>());
        const int count = std::min(kChunk, windows - made);
        const std::string spec = "window:c" + std::to_string(made) + "_,count=" + std::to_string(count) +
                                 ",w=300,h=300";
        WindowFixture& program = *crowd.back();
        if (made % kPerProgram == 0 ? !program.start({spec}) : !program.command("open " + spec, 300000))
            return false;
    }
    return true;
}

int runGrowth(int crowdSize, int runs)
{
    g_way = "now";
    orva_test::TempDir dir("orva-growth-bench");
    const std::string blackProgram = stageBlackListedProgram(dir);
    std::printf("| %-58s | runs |  median |     min |     max | %-30s |\n", "ms", "floor");
    std::printf("|------------------------------------------------------------|-----:|--------:|--------:|--------:|"
                "--------------------------------|\n");

    {
        AdBlockEngine engine;
        engine.regSuspectEvent(recordSuspects());
        engine.start();
        Sleep(1000);
        std::vector<double> alone, withBlock;
        for (int i = 0; i < runs; ++i) {
            for (bool blocked : {false, true}) {
                WindowFixture popUp, black;
                if (!popUp.start({std::string("window:K,state=hidden,") + kCorner}) ||
                    (blocked && !black.start({"window:A,state=hidden,onclose=ignore"}, blackProgram)))
                    return 1;
                Sleep(400); // a pass sees them hidden first
                const double shown = nowMs();
                popUp.process().writeInput("show K\n");
                if (blocked)
                    black.process().writeInput("show A\n");
                const double at = suspectTimeOf(popUp.window("K"), 30000);
                if (at < 0) {
                    std::printf("no suspect event in run %d\n", i);
                    return 1;
                }
                (blocked ? withBlock : alone).push_back(at - shown);
                if (blocked)
                    black.process().waitExit(30000);
            }
        }
        reportRow("pop-up shown -> suspect event", alone, "300 + 500 ms");
        reportRow("... shown with a black-listed program (its sweep)", withBlock, "the line above; goal 600");
        engine.stop(30000);
    }

    std::vector<std::unique_ptr<WindowFixture>> crowd;
    if (!startCrowd(crowd, crowdSize)) {
        std::printf("the programs with %d windows did not start\n", crowdSize);
        return 1;
    }
    std::vector<double> walks;
    for (int i = 0; i < 5; ++i)
        walks.push_back(bareWalkMs());
    const double walk = medianOf(walks);
    std::printf("| beside %d qualifying windows of %u other programs; a bare walk of the desktop: %.1f ms |\n",
                crowdSize, static_cast<unsigned>(crowd.size()), walk);

    // The census's own length, for the stop's figure.
    std::vector<double> censuses;
    {
        ProcessLookupCache processes;
        takeWindowSnapshot(processes);
        for (int i = 0; i < 3; ++i) {
            const double t0 = nowMs();
            takeWindowSnapshot(processes);
            censuses.push_back(nowMs() - t0);
        }
    }
    const double census = medianOf(censuses);

    std::vector<double> stops, atStart;
    for (int i = 0; i < runs; ++i) {
        WindowFixture popUp;
        if (!popUp.start({std::string("window:K,") + kCorner}))
            return 1;
        orva_test::DebugOutputCapture debug;
        AdBlockEngine engine;
        engine.regSuspectEvent(recordSuspects());
        engine.start();
        // The first census hands the crowd and the pop-up over together.
        const std::string prefix = orva_test::handOverPrefix(popUp.pid());
        if (!orva_test::pollUntil([&] { return debug.contains(prefix); }, 120000, 2))
            return 1;
        const double handedOver = nowMs();
        const double at = suspectTimeOf(popUp.window("K"), 120000);
        if (at < 0)
            return 1;
        atStart.push_back(at - handedOver);
        // A stop some way into a later census.
        const std::uint64_t passes = engine.passesRun();
        orva_test::pollUntil([&] { return engine.passesRun() > passes; }, 120000, 1);
        Sleep(300 + static_cast<DWORD>(census * (i + 1) / (runs + 1)));
        const double t0 = nowMs();
        if (!engine.stop(30000))
            std::printf("the stop failed in run %d\n", i);
        stops.push_back(nowMs() - t0);
    }
    char floor[96];
    std::snprintf(floor, sizeof floor, "a census: %.0f ms; goal 100", census);
    reportRow("OrvaStop during a census", stops, floor);
    reportRow("at start: pop-up's hand-over -> suspect event", atStart, "500 ms; goal 600");

    AdBlockEngine engine;
    engine.regSuspectEvent(recordSuspects());
    engine.start();
    Sleep(3000);
    std::vector<double> late;
    for (int i = 0; i < runs; ++i) {
        WindowFixture popUp;
        if (!popUp.start({std::string("window:K,state=hidden,") + kCorner}))
            return 1;
        Sleep(4000);
        const double shown = nowMs();
        popUp.process().writeInput("show K\n");
        const double at = suspectTimeOf(popUp.window("K"), 60000);
        if (at < 0)
            return 1;
        late.push_back(at - shown);
    }
    std::snprintf(floor, sizeof floor, "500 + walk = %.0f ms; goal x1.2", 500 + walk);
    reportRow("window shown 4 s after it was made -> suspect event", late, floor);
    std::printf("| (the median's ratio to that floor: %.2f) |\n", medianOf(late) / (500 + walk));
    std::fflush(stdout);
    ExitProcess(0);
}

// The naive poller: a census every 300 ms, each window new to it tested once.
void pollNaively(const std::atomic<bool>& done, std::map<HWND, int>& reports)
{
    std::set<HWND> known;
    while (!done) {
        const double began = nowMs();
        std::set<HWND> now;
        for (const auto& entry : takeWindowSnapshot()) {
            for (HWND window : entry.second.m_windows) {
                now.insert(window);
                SuspectResult result;
                if (!known.count(window) && checkSuspectWindow(window, result) && result.m_matched)
                    ++reports[window];
            }
        }
        known.swap(now);
        const double spent = nowMs() - began;
        if (spent < 300)
            Sleep(static_cast<DWORD>(300 - spent));
    }
}

int runFlood(const std::string& way, int windows, int gapMs)
{
    ruleStore().getModel()->setBlockType(0);
    orva_test::DebugOutputCapture debug;
    std::map<HWND, int> reports;
    std::mutex reportsMutex;
    std::unique_ptr<AdBlockEngine> engine;
    std::atomic<bool> done{false};
    std::thread poller;
    const bool library = way == "flood-library";
    if (library) {
        engine.reset(new AdBlockEngine);
        engine->regSuspectEvent([&](HWND const& window, int, const std::string&) {
            std::lock_guard<std::mutex> lock(reportsMutex);
            ++reports[window];
        });
        engine->start();
    } else {
        poller = std::thread([&] { pollNaively(done, reports); });
    }
    Sleep(1000);
    const double cpuBefore = processorMs();
    const double wallBefore = nowMs();
    WindowFixture flood;
    if (!flood.start({std::string("window:f0,") + kCorner}))
        return 1;
    for (int i = 1; i < windows; ++i) {
        Sleep(static_cast<DWORD>(gapMs));
        if (!flood.command("open window:f" + std::to_string(i) + "," + kCorner, 60000))
            return 1;
    }
    const double opened = nowMs() - wallBefore;
    Sleep(3000); // the last windows' tests
    const double cpu = processorMs() - cpuBefore;
    const double wall = nowMs() - wallBefore;
    done = true;
    if (poller.joinable())
        poller.join();
    int most = 0;
    size_t reported = 0;
    {
        std::lock_guard<std::mutex> lock(reportsMutex);
        for (const auto& r : reports) {
            most = std::max(most, r.second);
            reported += r.second > 0 ? 1 : 0;
        }
    }
    size_t handOvers = 0;
    const std::string prefix = orva_test::handOverPrefix(flood.pid());
    for (const std::string& line : debug.lines())
        handOvers += line.find(prefix) != std::string::npos ? 1 : 0;
    std::printf("| %-13s | processor %8.0f ms over %6.1f s (windows opened in %.1f s) | windows reported %5u | "
                "most reports of one window %3d | hand-overs %4u |\n",
                library ? "library" : "naive poller", cpu, wall / 1000.0, opened / 1000.0,
                static_cast<unsigned>(reported), most, static_cast<unsigned>(library ? handOvers : 0));
    std::fflush(stdout);
    ExitProcess(0);
}

} // namespace
