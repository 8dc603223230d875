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

#include <deque>
#include <exception>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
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

// One window's first test; one that fails (a throwing host event) costs the
// other windows nothing. The record is the worker's own copy, read in place.
void testOneWindow(HWND window, const ProcessRecord& record, const OrvaBlockEvent& blockEvent,
                   const OrvaSuspectEvent& suspectEvent, PassClock::time_point handedOver, WindowRetestWatch* watch,
                   BlockGate* gate)
{
    try {
        testWindowFirstTime(window, record, blockEvent, suspectEvent, handedOver, watch, gate);
    } catch (...) {
        logWindowFailure(window);
    }
}

// The windows of the undecided processes still to test, taken one window of
// each process in turn (in ascending process id), so that a program that
// shows thousands of windows holds up no other program's pop-up.
class PendingTests
{
public:
    void add(const ProcessRecord& record)
    {
        if (!record.m_windows.empty())
            m_queue.push_back(Next{&record, 0});
    }
    bool empty() const { return m_queue.empty(); }
    void testNext(const OrvaBlockEvent& blockEvent, const OrvaSuspectEvent& suspectEvent,
                  PassClock::time_point handedOver, WindowRetestWatch* watch, BlockGate* gate)
    {
        Next next = m_queue.front();
        m_queue.pop_front();
        testOneWindow(next.record->m_windows[next.window], *next.record, blockEvent, suspectEvent, handedOver, watch,
                      gate);
        if (++next.window < next.record->m_windows.size())
            m_queue.push_back(next);
    }

private:
    struct Next {
        const ProcessRecord* record;
        std::size_t window;
    };
    std::deque<Next> m_queue;
};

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

// The sweep of a worker's processes to block, on a thread of its own: its
// wait after the close requests must not hold up the pop-up tests of the
// same hand-over, which fall due meanwhile. The worker waits for it before
// it ends. Without a thread, the sweep runs on the worker.
class BlockSweep
{
public:
    BlockSweep() = default;
    BlockSweep(const BlockSweep&) = delete;
    BlockSweep& operator=(const BlockSweep&) = delete;
    ~BlockSweep()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    void start(std::vector<ProcessRecord> records, const OrvaBlockEvent& blockEvent, BlockGate* gate)
    {
        if (records.empty())
            return;
        try {
            m_records = std::move(records);
            m_thread = std::thread([this, blockEvent, gate] { blockRecords(m_records, blockEvent, gate); });
        } catch (const std::system_error&) {
            blockRecords(m_records, blockEvent, gate);
        }
    }

private:
    std::vector<ProcessRecord> m_records;
    std::thread m_thread;
};

} // namespace

namespace {

// The windows that the process's previous record (none when null) does not
// hold, in their order.
std::vector<HWND> windowsNewTo(const ProcessRecord* before, const std::vector<HWND>& windows)
{
    if (!before)
        return windows;
    // A program may show thousands of windows: looked up by hash, not one
    // list against the other.
    const std::unordered_set<HWND> known(before->m_windows.begin(), before->m_windows.end());
    std::vector<HWND> news;
    for (HWND window : windows)
        if (!known.count(window))
            news.push_back(window);
    return news;
}

} // namespace

WindowSnapshot findNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current)
{
    WindowSnapshot news;
    for (const auto& entry : current) {
        auto before = previous.find(entry.first);
        // A process that could not be ended is tried again while it shows windows.
        const bool retry = before != previous.end() && endFailedFor(entry.first, entry.second.m_path);
        std::vector<HWND> windows = retry ? entry.second.m_windows
                                          : windowsNewTo(before == previous.end() ? nullptr : &before->second,
                                                         entry.second.m_windows);
        if (windows.empty())
            continue;
        ProcessRecord& record = news[entry.first];
        record.m_pid = entry.second.m_pid;
        record.m_name = entry.second.m_name;
        record.m_path = entry.second.m_path;
        record.m_windows.swap(windows);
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

void addKeptWindows(WindowSnapshot& target, const WindowSnapshot& kept, const std::set<std::uint32_t>& pids)
{
    for (std::uint32_t pid : pids) {
        auto found = kept.find(pid);
        if (found == kept.end())
            continue;
        auto into = target.find(pid);
        if (into == target.end()) {
            target[pid] = found->second;
            continue;
        }
        for (HWND window : windowsNewTo(&into->second, found->second.m_windows))
            into->second.m_windows.push_back(window);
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
    // Declared first, so that the worker waits for its sweep however it ends.
    BlockSweep sweep;
    PendingTests pending;
    std::vector<ProcessRecord> toBlock;
    auto next = entries.begin();
    while (!stopAsked(stop)) {
        switch (nextWorkerStep(next != entries.end(), !pending.empty(), clock.now() >= due)) {
        case WorkerStep::TestDue:
            pending.testNext(blockEvent, suspectEvent, handedOver, watch, gate);
            break;
        case WorkerStep::ClassifyNext: {
            BlockReason reason;
            switch (classifyRecord(next->second, reason)) {
            case RecordVerdict::ToBlock:
                toBlock.push_back(next->second);
                toBlock.back().m_reason = reason;
                break;
            case RecordVerdict::Undecided:
                pending.add(next->second);
                break;
            case RecordVerdict::Settled:
                break;
            }
            if (++next == entries.end())
                sweep.start(std::move(toBlock), blockEvent, gate);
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
