// The process watcher's costs with about 100 processes running:
//   1. processor time per minute of the snapshot comparison (the fallback
//      where WMI gives no creation events), each on its own thread and all
//      at the same time: the watcher with the Toolhelp snapshot it took
//      before and with the list it takes now, beside a bare walk of each
//      list once a second (the floor);
//   2. the time from a program's start to its report through the watcher as
//      it runs in the library (WMI's events where they work, else the
//      fallback), median over a number of starts spread over the period.
//   watcher_bench [seconds=60] [starts=15] [processes=100]
//   watcher_bench --sleep <ms>     (the started program)
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 2 // K32EnumProcesses from kernel32
#endif
#include "BenchClock.h"
#include "policy/ProcessMonitor.h"
#include "policy/ProcessSnapshotWatch.h"
#include "logging/LogFacade.h"
#include "util/LibraryThreads.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

double threadCpuMs()
{
    FILETIME created, ended, kernel, user;
    if (!GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user))
        return 0;
    return fileTimeMs(kernel) + fileTimeMs(user);
}

std::string selfPath()
{
    char path[MAX_PATH] = {0};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// A started copy of this program that sleeps; ended by the destructor.
struct Sleeper {
    Sleeper() = default;
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    PROCESS_INFORMATION info = {};
    bool start(DWORD ms)
    {
        std::string line = "\"" + selfPath() + "\" --sleep " + std::to_string(ms);
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        return CreateProcessA(nullptr, buffer.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr,
                              &startup, &info) != 0;
    }
    ~Sleeper()
    {
        if (info.hProcess) {
            TerminateProcess(info.hProcess, 0);
            WaitForSingleObject(info.hProcess, 5000);
            CloseHandle(info.hProcess);
            CloseHandle(info.hThread);
        }
    }
};

std::size_t runningProcesses()
{
    ProcessList list;
    return takeProcessList(list) ? list.size() : 0;
}

void ignoreReport(ProcessEvent, void*) {}

// Reports seen by the latency watcher: pid to the time it came.
std::mutex g_reportMutex;
std::map<std::uint32_t, double> g_reports;
std::atomic<bool> g_watching{false};

void recordReport(ProcessEvent event, void*)
{
    const double at = nowMs();
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_reports.emplace(event.m_pid, at);
}

void noteLog(const char*)
{
    // The watcher logs one line when it falls back, after its baseline.
    g_watching = true;
}

bool reportTime(std::uint32_t pid, double& at)
{
    std::lock_guard<std::mutex> lock(g_reportMutex);
    auto found = g_reports.find(pid);
    if (found == g_reports.end())
        return false;
    at = found->second;
    return true;
}

// The list as the watcher took it before: a Toolhelp snapshot.
bool takeToolhelpList(ProcessList& list)
{
    list.clear();
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    bool ok = Process32First(snapshot, &entry) != FALSE;
    while (ok) {
        RunningProcess process;
        process.m_pid = entry.th32ProcessID;
        process.m_name = entry.szExeFile;
        list.push_back(process);
        ok = Process32Next(snapshot, &entry) != FALSE;
    }
    CloseHandle(snapshot);
    return true;
}

struct CpuRun {
    const char* what;
    std::function<void(const std::function<bool()>&)> body; // runs until its argument says stop
    double cpuMs = 0;
    int rounds = 0;
};

void measureProcessorTime(int seconds)
{
    std::atomic<bool> running{true};
    const auto watcher = [](std::function<bool(ProcessList&)> takeList) {
        return [takeList](const std::function<bool()>& keep) {
            ProcessMonitor monitor("");
            monitor.setCallback(&ignoreReport, nullptr);
            SnapshotWatchOptions options;
            options.takeList = takeList;
            options.keepRunning = keep;
            watchProcessSnapshots(monitor, options);
        };
    };
    const auto walk = [](std::function<bool(ProcessList&)> takeList) {
        return [takeList](const std::function<bool()>& keep) {
            ProcessList list;
            takeList(list);
            while (keep()) {
                Sleep(1000);
                takeList(list);
            }
        };
    };
    std::vector<CpuRun> runs = {
        {"watcher, Toolhelp snapshot (before)", watcher(&takeToolhelpList)},
        {"watcher, takeProcessList (now)", watcher(&takeProcessList)},
        {"bare Toolhelp walk once a second", walk(&takeToolhelpList)},
        {"bare takeProcessList once a second", walk(&takeProcessList)},
    };
    std::vector<std::thread> threads;
    for (CpuRun& run : runs) {
        threads.emplace_back([&running, &run]() {
            const double before = threadCpuMs();
            run.body([&]() {
                ++run.rounds;
                return running.load();
            });
            run.cpuMs = threadCpuMs() - before;
        });
    }
    Sleep(static_cast<DWORD>(seconds) * 1000);
    running = false;
    for (std::thread& t : threads)
        t.join();
    const double floor = runs[3].cpuMs;
    std::printf("processor time over %d s, all four at once (ms per minute; ratio to the bare walk of the list "
                "the watcher takes now)\n", seconds);
    std::printf("| %-38s | %6s | %10s | %6s |\n", "thread", "rounds", "ms/minute", "ratio");
    std::printf("|----------------------------------------|-------:|-----------:|-------:|\n");
    for (const CpuRun& run : runs)
        std::printf("| %-38s | %6d | %10.1f | %6.2f |\n", run.what, run.rounds, run.cpuMs * 60.0 / seconds,
                    floor > 0 ? run.cpuMs / floor : 0.0);

    // One list of each kind without the pause, for its own cost; ids alone
    // (EnumProcesses) for comparison, though the watcher needs the names.
    const int samples = 200;
    {
        std::vector<DWORD> ids(4096);
        DWORD bytes = 0;
        const double cpu0 = threadCpuMs(), wall0 = nowMs();
        for (int i = 0; i < samples; ++i)
            K32EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * sizeof(DWORD)), &bytes);
        std::printf("one EnumProcesses (ids only): %.2f ms elapsed, %.2f ms processor time of this thread "
                    "(mean of %d, %u entries)\n",
                    (nowMs() - wall0) / samples, (threadCpuMs() - cpu0) / samples, samples,
                    static_cast<unsigned>(bytes / sizeof(DWORD)));
    }
    for (const auto& kind : {std::make_pair("Toolhelp snapshot", &takeToolhelpList),
                             std::make_pair("takeProcessList", &takeProcessList)}) {
        ProcessList list;
        const double cpu0 = threadCpuMs(), wall0 = nowMs();
        for (int i = 0; i < samples; ++i)
            kind.second(list);
        std::printf("one %s: %.2f ms elapsed, %.2f ms processor time of this thread (mean of %d, %zu entries)\n",
                    kind.first, (nowMs() - wall0) / samples, (threadCpuMs() - cpu0) / samples, samples, list.size());
    }
}

void measureLatency(int starts)
{
    setDebugOutputFunction(&noteLog);
    // Lives with the process, as the library's watcher does.
    ProcessMonitor* monitor = new ProcessMonitor("");
    monitor->setCallback(&recordReport, nullptr);
    monitor->startWatching(*new LibraryThreads);
    // Where WMI's events work nothing is logged; give the watcher a while.
    for (int i = 0; i < 100 && !g_watching; ++i)
        Sleep(50);
    std::printf("watcher: %s\n", g_watching ? "comparing process lists (fallback)" : "WMI creation events");

    std::vector<double> latencies, startCosts;
    unsigned seed = 12345;
    for (int i = 0; i < starts; ++i) {
        // Spread the starts over the watcher's period.
        seed = seed * 1103515245u + 12345u;
        Sleep(200 + (seed >> 16) % 1000);
        Sleeper child;
        const double t0 = nowMs();
        if (!child.start(10000)) {
            std::printf("start %d failed\n", i);
            continue;
        }
        startCosts.push_back(nowMs() - t0);
        double at = 0;
        const double deadline = t0 + 10000;
        bool seen = false;
        while (!(seen = reportTime(child.info.dwProcessId, at)) && nowMs() < deadline)
            Sleep(1);
        if (!seen) {
            std::printf("start %d: no report within 10 s\n", i);
            continue;
        }
        latencies.push_back(at - t0);
    }
    if (latencies.empty())
        return;
    std::sort(latencies.begin(), latencies.end());
    std::sort(startCosts.begin(), startCosts.end());
    auto median = [](const std::vector<double>& v) {
        const std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    std::printf("start to report over %zu starts: median %.0f ms, min %.0f ms, max %.0f ms\n", latencies.size(),
                median(latencies), latencies.front(), latencies.back());
    std::printf("CreateProcess itself: median %.0f ms\n", median(startCosts));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--sleep") == 0) {
        Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
        return 0;
    }
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    const int starts = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    const std::size_t wanted = argc > 3 ? static_cast<std::size_t>(std::max(1, std::atoi(argv[3]))) : 100;

    // Programs without a console, so that no console host comes with each.
    std::vector<Sleeper> sleepers(wanted);
    std::size_t started = 0;
    while (started < wanted && runningProcesses() < wanted && sleepers[started].start(3600000))
        ++started;
    // Let every started program finish loading before anything is measured.
    Sleep(3000);
    std::printf("processes running: %zu (%zu started by the benchmark)\n", runningProcesses(), started);

    measureProcessorTime(seconds);
    measureLatency(starts);
    std::fflush(stdout);
    sleepers.clear();
    // The library's watcher thread runs for ever; end without waiting for it.
    ExitProcess(0);
}
