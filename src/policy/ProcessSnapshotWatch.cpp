#include "policy/ProcessSnapshotWatch.h"

#include "policy/ProcessMonitor.h"
#include "util/WinHandle.h"

#include <tlhelp32.h>

#include <algorithm>
#include <exception>

namespace {

bool byPid(const RunningProcess& a, const RunningProcess& b) { return a.m_pid < b.m_pid; }

bool take(const SnapshotWatchOptions& options, ProcessList& list)
{
    list.clear();
    return options.takeList ? options.takeList(list) : takeProcessList(list);
}

bool keepRunning(const SnapshotWatchOptions& options) { return !options.keepRunning || options.keepRunning(); }

void pause(const SnapshotWatchOptions& options)
{
    if (options.pause)
        options.pause(options.periodMs);
    else
        Sleep(options.periodMs);
}

void reportStarted(const ProcessMonitor& monitor, const SnapshotWatchOptions& options, const RunningProcess& started)
{
    ProcessEvent event;
    event.m_pid = started.m_pid;
    event.m_name = started.m_name;
    event.m_path = options.imagePath ? options.imagePath(started.m_pid) : processImagePath(started.m_pid);
    monitor.report(event);
}

} // namespace

ProcessList startedSince(const ProcessList& previous, const ProcessList& current)
{
    ProcessList known(previous);
    std::sort(known.begin(), known.end(), &byPid);
    ProcessList started;
    for (const RunningProcess& process : current) {
        auto same = std::lower_bound(known.begin(), known.end(), process, &byPid);
        if (same == known.end() || same->m_pid != process.m_pid || same->m_name != process.m_name)
            started.push_back(process);
    }
    return started;
}

bool takeProcessList(ProcessList& list)
{
    list.clear();
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    if (!Process32First(snapshot.get(), &entry))
        return false;
    do {
        RunningProcess process;
        process.m_pid = entry.th32ProcessID;
        process.m_name = entry.szExeFile;
        list.push_back(process);
    } while (Process32Next(snapshot.get(), &entry));
    return true;
}

std::string processImagePath(std::uint32_t pid)
{
    UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process)
        return std::string();
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        DWORD size = static_cast<DWORD>(buffer.size());
        if (QueryFullProcessImageNameA(process.get(), 0, buffer.data(), &size))
            return std::string(buffer.data(), size);
        // Paths beyond MAX_PATH exist; the longest a path can be is 32767.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || buffer.size() >= 32768)
            return std::string();
        buffer.resize(32768);
    }
}

void watchProcessSnapshots(const ProcessMonitor& monitor, const SnapshotWatchOptions& options)
{
    ProcessList previous;
    bool haveBaseline = take(options, previous);
    if (options.onBaseline)
        options.onBaseline();
    ProcessList current;
    while (keepRunning(options)) {
        pause(options);
        try {
            if (!take(options, current))
                continue;
            if (haveBaseline) {
                for (const RunningProcess& started : startedSince(previous, current))
                    reportStarted(monitor, options, started);
            }
            previous.swap(current);
            haveBaseline = true;
        } catch (const std::exception&) {
            // A round that runs out of memory is dropped; the kept list stays
            // the comparison for the next one.
        }
    }
}
