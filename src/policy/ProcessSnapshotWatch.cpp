#include "policy/ProcessSnapshotWatch.h"

#include "policy/ProcessMonitor.h"
#include "policy/WideText.h"

#include <winternl.h>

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

namespace {

typedef NTSTATUS(NTAPI* QuerySystemInformation)(SYSTEM_INFORMATION_CLASS, PVOID, ULONG, PULONG);

QuerySystemInformation systemInformationQuery()
{
    // Looked up rather than linked, so that no build needs ntdll's import library.
    static const QuerySystemInformation query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    return query;
}

const NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// The parent's id: the same field under two names (the Windows SDK does not
// name it).
HANDLE parentIdOf(const SYSTEM_PROCESS_INFORMATION& entry)
{
#ifdef _MSC_VER
    return entry.Reserved2;
#else
    return entry.InheritedFromUniqueProcessId;
#endif
}

} // namespace

bool takeProcessList(ProcessList& list)
{
    list.clear();
    const QuerySystemInformation query = systemInformationQuery();
    if (!query)
        return false;
    // The one call that hands out every process with its name: a Toolhelp
    // snapshot makes the same query and then copies the result into a
    // section, read back one entry per call. The buffer is the call's own:
    // a thread_local one would register a destructor for the thread's exit,
    // and the C++ runtime holds a reference to the library for each such
    // destructor, so the library would stay loaded for as long as the
    // watcher's thread runs, whatever its threads' own references say.
    std::vector<unsigned char> buffer(64 * 1024);
    NTSTATUS status;
    for (;;) {
        ULONG needed = 0;
        status = query(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status != kInfoLengthMismatch)
            break;
        if (buffer.size() >= 64u * 1024 * 1024)
            return false;
        // Room for processes that start between two calls.
        buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + needed / 4));
    }
    if (status < 0)
        return false;
    std::size_t offset = 0;
    for (;;) {
        const SYSTEM_PROCESS_INFORMATION& entry =
            *reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
        RunningProcess process;
        process.m_pid = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(entry.UniqueProcessId));
        process.m_parentPid = static_cast<std::uint32_t>(reinterpret_cast<ULONG_PTR>(parentIdOf(entry)));
        // In the ANSI code page, as the narrow Toolhelp entries give it.
        process.m_name = narrowFromWide(entry.ImageName.Buffer, entry.ImageName.Length / sizeof(wchar_t));
        list.push_back(process);
        if (entry.NextEntryOffset == 0)
            break;
        offset += entry.NextEntryOffset;
    }
    return true;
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
