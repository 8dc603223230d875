#include "engine/NewWindowPipeline.h"

#include "detection/PopupCheck.h"
#include "engine/WindowRetest.h"
#include "logging/LogFacade.h"
#include "policy/BlockGate.h"
#include "policy/Classification.h"
#include "policy/Enforcement.h"
#include "util/FailureReason.h"
#include "util/LibraryThreads.h"

#include <boost/format.hpp>

#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

const DWORD kPauseBeforeWindowTestsMs = 500;

// "新窗口进程id：%d，路径【%s】"
const char kNewWindowLine[] =
    "\xd0\xc2\xb4\xb0\xbf\xda\xbd\xf8\xb3\xccid\xa3\xba%d\xa3\xac\xc2\xb7\xbe\xb6\xa1\xbe%s\xa1\xbf";
// "处理进程时出现异常，PID：【%d】，路径：【%s】，原因：%s"
const char kRecordFailedLine[] =
    "\xb4\xa6\xc0\xed\xbd\xf8\xb3\xcc\xca\xb1\xb3\xf6\xcf\xd6\xd2\xec\xb3\xa3\xa3\xacPID\xa3\xba\xa1\xbe%d\xa1\xbf"
    "\xa3\xac\xc2\xb7\xbe\xb6\xa3\xba\xa1\xbe%s\xa1\xbf\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%s";
// "检测窗口时出现异常，窗口【%p】，原因：%s"
const char kWindowFailedLine[] =
    "\xbc\xec\xb2\xe2\xb4\xb0\xbf\xda\xca\xb1\xb3\xf6\xcf\xd6\xd2\xec\xb3\xa3\xa3\xac\xb4\xb0\xbf\xda\xa1\xbe%p\xa1\xbf"
    "\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%s";
// "无法启动检测线程，原因：%s"
const char kWorkerNotStartedLine[] =
    "\xce\xde\xb7\xa8\xc6\xf4\xb6\xaf\xbc\xec\xb2\xe2\xcf\xdf\xb3\xcc\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%s";

// True when the window matched (and was reported or its process blocked).
bool testWindow(HWND window, const ProcessRecord& record, const OrvaBlockEvent& blockEvent,
                const OrvaSuspectEvent& suspectEvent, BlockGate* gate)
{
    SuspectResult result;
    // An embedded browser in a process that runs from an advertisement
    // folder is blocked; every other match is only reported.
    FolderRuleMatch folder;
    if (checkSuspectWindow(window, result) && result.m_code == SUSPECT_BROWSER &&
        (folder = findAdFolderRuleOf(record.m_name, record.m_path, true)).m_matched) {
        std::vector<ProcessRecord> blocked(1, record);
        blocked.front().m_reason = browserBlockReason(folder.m_key);
        carryOutBlocks(gate, blocked, blockEvent);
    } else if (result.m_matched) {
        raiseSuspectEvent(window, result, suspectEvent);
    }
    return result.m_matched;
}

bool stopAsked(const StopSignal* stop) { return stop && stop->requested(); }

// Starts body on a worker among threads and returns without waiting; a
// worker that cannot be started is logged, unless a stop is under way.
void launchWorker(LibraryThreads& threads, std::function<void()> body)
{
    try {
        if (threads.launch(std::move(body)) || threads.stopSignal().requested())
            return;
        throw std::runtime_error("CreateThread failed");
    } catch (...) {
        writeLog(LOG_LEVEL_ERR, (boost::format(kWorkerNotStartedLine) % reasonOf(std::current_exception())).str(),
                 "");
    }
}

// The first test of a window of an undecided process. One that does not
// match may still settle into a pop-up: watch (if given) keeps it, with the
// look it had when it was tested.
void testWindowFirstTime(HWND window, const ProcessRecord& record, const OrvaBlockEvent& blockEvent,
                         const OrvaSuspectEvent& suspectEvent, PassClock::time_point handedOver,
                         WindowRetestWatch* watch, BlockGate* gate)
{
    const WindowLook look = watch ? readWindowLook(window) : WindowLook();
    const bool matched = testWindow(window, record, blockEvent, suspectEvent, gate);
    if (!watch)
        return;
    if (matched)
        watch->forget(window);
    else
        watch->watch(window, record, look, handedOver);
}

void logWindowFailure(HWND window)
{
    writeLog(LOG_LEVEL_ERR, (boost::format(kWindowFailedLine) % window % reasonOf(std::current_exception())).str(),
             "");
}

// The record is the worker's own copy, so its fields and windows are read
// in place.
void testRecordWindows(const ProcessRecord& record, const OrvaBlockEvent& blockEvent,
                       const OrvaSuspectEvent& suspectEvent, const StopSignal* stop, PassClock::time_point handedOver,
                       WindowRetestWatch* watch, BlockGate* gate)
{
    for (HWND window : record.m_windows) {
        if (stopAsked(stop))
            return;
        // One window that fails (a throwing host event) does not cost the
        // process's other windows their test.
        try {
            testWindowFirstTime(window, record, blockEvent, suspectEvent, handedOver, watch, gate);
        } catch (...) {
            logWindowFailure(window);
        }
    }
}

void logRecordFailure(const ProcessRecord& record)
{
    writeLog(LOG_LEVEL_ERR,
             (boost::format(kRecordFailedLine) % record.m_pid % record.m_path % reasonOf(std::current_exception()))
                 .str(),
             "");
}

// What classification made of one handed-over process.
enum class RecordVerdict {
    Settled,   // blocking off, exempt, or its rules could not be read
    ToBlock,   // blocked by the mode or a list: joins the pass's sweep
    Undecided  // its windows are to be tested
};

// A failing rule lookup is logged and the worker goes on with the next
// process instead of ending unseen. reason is set for a process to block.
RecordVerdict classifyRecord(const ProcessRecord& record, BlockReason& reason)
{
    try {
        const ProcessJudgement judgement = judgeAndLogProcessRules(record);
        if (verdictBlocks(judgement.m_verdict)) {
            reason = blockReasonOf(judgement);
            return RecordVerdict::ToBlock;
        }
        return judgement.m_verdict == ProcessVerdict::Undecided ? RecordVerdict::Undecided : RecordVerdict::Settled;
    } catch (...) {
        logRecordFailure(record);
        return RecordVerdict::Settled;
    }
}

// The processes of a pass that are to be blocked are blocked together, so
// that none is left running, during another's wait, to restart the others.
void blockRecords(const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent, BlockGate* gate)
{
    if (records.empty())
        return;
    try {
        carryOutBlocks(gate, records, blockEvent);
    } catch (...) {
        logRecordFailure(records.front());
    }
}

void testRecord(const ProcessRecord& record, const OrvaBlockEvent& blockEvent, const OrvaSuspectEvent& suspectEvent,
                const StopSignal* stop, PassClock::time_point handedOver, WindowRetestWatch* watch, BlockGate* gate)
{
    try {
        testRecordWindows(record, blockEvent, suspectEvent, stop, handedOver, watch, gate);
    } catch (...) {
        logRecordFailure(record);
    }
}

} // namespace

WindowSnapshot findNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current)
{
    WindowSnapshot news;
    for (const auto& entry : current) {
        auto before = previous.find(entry.first);
        // A process that could not be ended is tried again while it shows windows.
        if (before != previous.end() && before->second.m_windows == entry.second.m_windows &&
            !endFailedFor(entry.first, entry.second.m_path))
            continue;
        news.insert(entry);
        writeLog(LOG_LEVEL_INF, (boost::format(kNewWindowLine) % entry.first % entry.second.m_path).str(), "");
    }
    return news;
}

void raiseSuspectEvent(HWND window, const SuspectResult& result, const OrvaSuspectEvent& suspectEvent)
{
    if (suspectEvent)
        suspectEvent(window, result.m_code, result.m_text);
}

void replaceRecords(WindowSnapshot& target, const WindowSnapshot& source, const std::set<std::uint32_t>& pids)
{
    for (std::uint32_t pid : pids) {
        auto found = source.find(pid);
        if (found != source.end())
            target[pid] = found->second;
        else
            target.erase(pid);
    }
}

void processNewWindows(const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                       const OrvaSuspectEvent& suspectEvent, const StopSignal* stop, BlockGate* gate,
                       WindowRetestWatch* watch)
{
    processNewWindows(entries, blockEvent, suspectEvent, PassClock::now(), steadyWorkerClock(stop), stop, gate,
                      watch);
}

void processNewWindows(const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                       const OrvaSuspectEvent& suspectEvent, PassClock::time_point handedOver,
                       const WorkerClock& clock, const StopSignal* stop, BlockGate* gate, WindowRetestWatch* watch)
{
    // The pause lets a pop-up finish showing (its title and place often
    // come just after it appears); it runs from the hand-over, once for all.
    const PassClock::time_point due = handedOver + std::chrono::milliseconds(kPauseBeforeWindowTestsMs);
    std::vector<const ProcessRecord*> undecided;
    std::vector<ProcessRecord> toBlock;
    size_t tested = 0;
    auto next = entries.begin();
    while (!stopAsked(stop)) {
        switch (nextWorkerStep(next != entries.end(), tested < undecided.size(), clock.now() >= due)) {
        case WorkerStep::TestDue:
            testRecord(*undecided[tested++], blockEvent, suspectEvent, stop, handedOver, watch, gate);
            break;
        case WorkerStep::ClassifyNext: {
            BlockReason reason;
            switch (classifyRecord(next->second, reason)) {
            case RecordVerdict::ToBlock:
                toBlock.push_back(next->second);
                toBlock.back().m_reason = reason;
                break;
            case RecordVerdict::Undecided:
                undecided.push_back(&next->second);
                break;
            case RecordVerdict::Settled:
                break;
            }
            if (++next == entries.end()) {
                blockRecords(toBlock, blockEvent, gate);
                toBlock.clear();
            }
            break;
        }
        case WorkerStep::WaitForDue:
            if (!clock.waitUntil(due))
                return;
            break;
        case WorkerStep::Done:
            return;
        }
    }
}

void dispatchNewProcesses(LibraryThreads& threads, const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                          const OrvaSuspectEvent& suspectEvent, BlockGate* gate, WindowRetestWatch* watch)
{
    if (entries.empty())
        return;
    const StopSignal* stop = &threads.stopSignal();
    const PassClock::time_point handedOver = PassClock::now();
    // Without a worker the monitoring loop carries on, and the processes
    // are judged again when their windows next change.
    launchWorker(threads, [entries, blockEvent, suspectEvent, stop, handedOver, gate, watch] {
        processNewWindows(entries, blockEvent, suspectEvent, handedOver, steadyWorkerClock(stop), stop, gate, watch);
    });
}

void retestWindows(const WindowSnapshot& retests, const OrvaBlockEvent& blockEvent,
                   const OrvaSuspectEvent& suspectEvent, WindowRetestWatch& watch, const StopSignal* stop,
                   BlockGate* gate)
{
    for (const auto& entry : retests) {
        for (HWND window : entry.second.m_windows) {
            if (stopAsked(stop))
                return;
            try {
                if (testWindow(window, entry.second, blockEvent, suspectEvent, gate))
                    watch.forget(window);
            } catch (...) {
                logWindowFailure(window);
            }
        }
    }
}

void dispatchWindowRetests(LibraryThreads& threads, const WindowSnapshot& retests, const OrvaBlockEvent& blockEvent,
                           const OrvaSuspectEvent& suspectEvent, WindowRetestWatch& watch, BlockGate* gate)
{
    if (retests.empty())
        return;
    const StopSignal* stop = &threads.stopSignal();
    WindowRetestWatch* watched = &watch;
    // Without a worker the windows stay watched; a further change tests them.
    launchWorker(threads, [retests, blockEvent, suspectEvent, watched, stop, gate] {
        retestWindows(retests, blockEvent, suspectEvent, *watched, stop, gate);
    });
}
