#include "policy/Enforcement.h"

#include "logging/LogFacade.h"
#include "policy/BlockGate.h"
#include "util/WinHandle.h"

#include <boost/format.hpp>

#include <windows.h>

#include <atomic>
#include <vector>

namespace {

const DWORD kWaitAfterCloseMs = 1000;

// "准备关闭窗口【%p】..."
const char kClosingWindowLine[] = "\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xb4\xb0\xbf\xda\xa1\xbe%p\xa1\xbf...";
// "窗口关闭失败，准备关闭进程:%d..."
const char kEndingProcessLine[] =
    "\xb4\xb0\xbf\xda\xb9\xd8\xb1\xd5\xca\xa7\xb0\xdc\xa3\xac\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xbd\xf8\xb3\xcc:%d...";

std::atomic<ShownWindowTest> g_shownWindowTest{nullptr};

bool windowShown(HWND window)
{
    const ShownWindowTest test = g_shownWindowTest.load();
    return test ? test(window) : IsWindowVisible(window) != 0;
}

void requestClose(HWND window)
{
    writeLog(LOG_LEVEL_INF, (boost::format(kClosingWindowLine) % window).str(), "");
    // Posted, not sent: a window whose thread does not answer must not hold
    // up the requests to the others, nor the block. Every window gets its
    // request at once, and the one wait after them serves them all.
    PostMessageA(window, WM_CLOSE, 0, 0);
    // Fails for windows of other threads, which is every window handed over
    // here; harmless, and it ends a window of this thread that ignored WM_CLOSE.
    DestroyWindow(window);
}

bool ownedBy(HWND window, std::uint32_t pid)
{
    DWORD owner = 0;
    return GetWindowThreadProcessId(window, &owner) != 0 && owner == pid;
}

struct ShownSearch {
    std::uint32_t pid;
    bool found;
};

BOOL CALLBACK findShownWindow(HWND window, LPARAM searchAddress)
{
    ShownSearch& search = *reinterpret_cast<ShownSearch*>(searchAddress);
    if (ownedBy(window, search.pid) && windowShown(window)) {
        search.found = true;
        return FALSE;
    }
    return TRUE;
}

// Whether the process still shows a window: one of those it was asked to
// close, while still visible, or any other top-level window of it that the
// census would take, such as one it made in place of a closed one.
bool stillShowsWindow(const ProcessRecord& record)
{
    for (HWND window : record.m_windows) {
        if (ownedBy(window, record.m_pid) && IsWindowVisible(window))
            return true;
    }
    ShownSearch search = {record.m_pid, false};
    EnumWindows(&findShownWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// One process of a sweep, held open from before its close requests, so that
// the wait cannot hand its id to another program that is then ended.
struct SweptProcess {
    const ProcessRecord* record;
    UniqueHandle process;
    bool gone;           // it could not be opened because it has ended
    BlockOutcome outcome;
    bool runsAfterEnd;
};

SweptProcess openForEnding(const ProcessRecord& record)
{
    SweptProcess swept = {&record, UniqueHandle(), false, BlockOutcome::EndedWithoutWindows, false};
    swept.process.reset(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, record.m_pid));
    if (!swept.process)
        swept.process.reset(OpenProcess(PROCESS_TERMINATE, FALSE, record.m_pid));
    // No process has that id (any more); any other failure is a refusal.
    swept.gone = !swept.process && GetLastError() == ERROR_INVALID_PARAMETER;
    return swept;
}

// A process that could not be opened with SYNCHRONIZE counts as running.
bool stillRunning(const SweptProcess& swept)
{
    return !swept.process || WaitForSingleObject(swept.process.get(), 0) == WAIT_TIMEOUT;
}

// Ends the process; true when it still runs afterwards (it could not be
// opened or ended). The end itself completes in the system's own time.
bool endProcess(const SweptProcess& swept)
{
    if (!swept.process)
        return !swept.gone;
    if (TerminateProcess(swept.process.get(), 0))
        return false;
    return WaitForSingleObject(swept.process.get(), 0) == WAIT_TIMEOUT;
}

} // namespace

void setShownWindowTest(ShownWindowTest test) { g_shownWindowTest.store(test); }

BlockOutcome judgeAfterCloseRequests(bool hadWindows, bool stillRunning, bool stillShowing)
{
    if (!hadWindows)
        return BlockOutcome::EndedWithoutWindows;
    if (!stillRunning)
        return BlockOutcome::SparedGone;
    return stillShowing ? BlockOutcome::EndedStillShowing : BlockOutcome::SparedClosed;
}

bool endsProcess(BlockOutcome outcome)
{
    return outcome == BlockOutcome::EndedWithoutWindows || outcome == BlockOutcome::EndedStillShowing;
}

bool reportsBlock(BlockOutcome outcome, bool runsAfterEnd) { return !(endsProcess(outcome) && runsAfterEnd); }

void enforceBlock(const ProcessRecord& record, const OrvaBlockEvent& blockEvent)
{
    enforceBlocks(std::vector<ProcessRecord>(1, record), blockEvent);
}

void enforceBlocks(const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent,
                   const OrvaBlockReportEvent& reasonEvent)
{
    std::vector<SweptProcess> swept;
    swept.reserve(records.size());
    for (const ProcessRecord& record : records)
        swept.push_back(openForEnding(record));
    for (const ProcessRecord& record : records) {
        for (HWND window : record.m_windows)
            requestClose(window);
    }
    // Once for the whole sweep, also when there were no windows.
    Sleep(kWaitAfterCloseMs);
    for (SweptProcess& process : swept) {
        const ProcessRecord& record = *process.record;
        const bool hadWindows = !record.m_windows.empty();
        const bool running = hadWindows && stillRunning(process);
        // The desktop is searched only for a process that still runs.
        process.outcome = judgeAfterCloseRequests(hadWindows, running, running && stillShowsWindow(record));
        if (endsProcess(process.outcome))
            writeLog(LOG_LEVEL_INF, (boost::format(kEndingProcessLine) % record.m_pid).str(), "");
    }
    // Every decision is logged before the first process ends, so that the
    // ends follow one another with nothing in between.
    for (SweptProcess& process : swept) {
        if (endsProcess(process.outcome))
            process.runsAfterEnd = endProcess(process);
    }
    if (!blockEvent && !reasonEvent)
        return;
    for (const SweptProcess& process : swept) {
        if (!reportsBlock(process.outcome, process.runsAfterEnd))
            continue;
        if (blockEvent)
            blockEvent(process.record->m_pid, process.record->m_name, process.record->m_path);
        if (reasonEvent)
            reasonEvent(blockReportOf(*process.record));
    }
}
