#include "policy/Enforcement.h"

#include "logging/LogFacade.h"
#include "policy/BlockGate.h"
#include "policy/Classification.h"
#include "policy/ProcessCalls.h"
#include "policy/ProcessSnapshotWatch.h"
#include "policy/SweepFollowers.h"
#include "policy/SweepMemory.h"
#include "util/FailureReason.h"
#include "util/ProcessImage.h"
#include "util/TextUtil.h"
#include "util/WinHandle.h"

#include <boost/format.hpp>

#include <windows.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

const DWORD kWaitAfterCloseMs = 1000;
// How often the sweep looks for followers while it waits.
const DWORD kFollowStepMs = 50;
// After the last end, followers are looked for until none came for this
// long (a partner restarts the other within milliseconds), or at most for
// the bound.
const DWORD kQuietAfterEndsMs = 300;
const DWORD kMostFollowingMs = 5000;

// "准备关闭窗口【%p】..."
const char kClosingWindowLine[] = "\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xb4\xb0\xbf\xda\xa1\xbe%p\xa1\xbf...";
// "窗口关闭失败，准备关闭进程:%d..."
const char kEndingProcessLine[] =
    "\xb4\xb0\xbf\xda\xb9\xd8\xb1\xd5\xca\xa7\xb0\xdc\xa3\xac\xd7\xbc\xb1\xb8\xb9\xd8\xb1\xd5\xbd\xf8\xb3\xcc:%d...";
// "结束进程失败，PID：【%d】，路径：【%s】，原因：%s（错误码%lu）"
const char kEndFailedLine[] =
    "\xbd\xe1\xca\xf8\xbd\xf8\xb3\xcc\xca\xa7\xb0\xdc\xa3\xacPID\xa3\xba\xa1\xbe%d\xa1\xbf\xa3\xac\xc2\xb7\xbe\xb6"
    "\xa3\xba\xa1\xbe%s\xa1\xbf\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%s\xa3\xa8\xb4\xed\xce\xf3\xc2\xeb%lu\xa3\xa9";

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

// Whether a window it was asked to close still exists, shown or not.
bool windowsLeft(const ProcessRecord& record)
{
    for (HWND window : record.m_windows) {
        if (ownedBy(window, record.m_pid))
            return true;
    }
    return false;
}

std::uint64_t creationTimeOf(HANDLE process)
{
    FILETIME created, exited, kernel, user;
    if (!process || !GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// The folded file name of an image path, as the process list names it.
std::string foldedFileName(const ProcessRecord& record)
{
    const std::string::size_type slash = record.m_path.find_last_of("\\/");
    return toLowerAscii(slash == std::string::npos ? record.m_path : record.m_path.substr(slash + 1));
}

bool judgeByRules(ProcessRecord& record)
{
    try {
        const ProcessJudgement judgement = judgeAndLogProcessRules(record);
        record.m_reason = blockReasonOf(judgement);
        return verdictBlocks(judgement.m_verdict);
    } catch (...) {
        return false; // a rule lookup that fails blocks nothing
    }
}

// One process of a sweep, held open from before its close requests, so that
// the wait cannot hand its id to another program that is then ended.
struct Taken {
    ProcessRecord record;
    UniqueHandle process;
    DWORD openError = 0;  // why it could not be opened
    bool endedBefore = false; // it had ended before the sweep took it
    std::uint64_t creation = 0;
    EndVerdict verdict = EndVerdict::EndAtOnce;
    bool decided = false;
    EndResult result = EndResult::NotTried;
    DWORD endError = 0;
};

// Opens a process for ending it, with as much of the access as it grants.
UniqueHandle openForEnding(std::uint32_t pid, DWORD& error)
{
    const ProcessCalls& calls = processCalls();
    const DWORD accesses[] = {PROCESS_TERMINATE | SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION,
                              PROCESS_TERMINATE | SYNCHRONIZE, PROCESS_TERMINATE};
    for (DWORD access : accesses) {
        UniqueHandle process(calls.open(access, pid));
        if (process)
            return process;
        error = GetLastError();
        // No process has that id (any more): no other access finds one.
        if (error == ERROR_INVALID_PARAMETER)
            break;
    }
    return UniqueHandle();
}

bool goneAtOpen(const Taken& taken) { return !taken.process && taken.openError == ERROR_INVALID_PARAMETER; }

// A process that could not be opened (other than gone), or that is held
// without the right to wait on it, counts as running.
bool stillRunning(const Taken& taken)
{
    if (!taken.process)
        return !goneAtOpen(taken);
    return processCalls().wait(taken.process.get(), 0) != WAIT_OBJECT_0;
}

void logEnding(const Taken& taken)
{
    writeLog(LOG_LEVEL_INF, (boost::format(kEndingProcessLine) % taken.record.m_pid).str(), "");
}

void endProcess(Taken& taken)
{
    if (!taken.process) {
        taken.result = goneAtOpen(taken) ? EndResult::WasGone : EndResult::Failed;
        taken.endError = taken.openError;
        return;
    }
    const ProcessCalls& calls = processCalls();
    if (calls.wait(taken.process.get(), 0) == WAIT_OBJECT_0) {
        taken.result = EndResult::WasGone;
    } else if (calls.terminate(taken.process.get(), 0)) {
        taken.result = EndResult::Ended;
    } else {
        taken.endError = GetLastError();
        // A process that ended meanwhile cannot be ended: it is gone all the same.
        taken.result = calls.wait(taken.process.get(), 0) == WAIT_OBJECT_0 ? EndResult::WasGone : EndResult::Failed;
    }
}

class Sweep
{
public:
    Sweep(const OrvaBlockEvent& blockEvent, const OrvaBlockReportEvent& reasonEvent, const FollowerJudge& judge)
        : m_blockEvent(blockEvent), m_reasonEvent(reasonEvent), m_judge(judge ? judge : FollowerJudge(&judgeByRules))
    {
        m_scope.self = GetCurrentProcessId();
    }

    // Takes a record unless another sweep has it; process is its handle
    // when the caller opened it already.
    void take(const ProcessRecord& record, UniqueHandle process = UniqueHandle())
    {
        if (record.m_pid == m_scope.self || m_scope.swept.count(record.m_pid))
            return;
        std::unique_ptr<Taken> taken(new Taken);
        taken->record = record;
        taken->process = process ? std::move(process) : openForEnding(record.m_pid, taken->openError);
        taken->creation = creationTimeOf(taken->process.get());
        if (sweepMemory().claim(record.m_pid, static_cast<bool>(taken->process), taken->creation,
                                SweepMemory::Clock::now()) == ClaimVerdict::AlreadySwept)
            return; // the sweep that has it ends and reports it
        // A handle kept elsewhere keeps an ended process's id taken: ended is
        // what its handle says.
        taken->endedBefore =
            goneAtOpen(*taken) || (taken->process && processCalls().wait(taken->process.get(), 0) == WAIT_OBJECT_0);
        m_scope.swept.insert(record.m_pid);
        m_scope.lookedAt.insert(record.m_pid);
        if (!record.m_path.empty())
            m_scope.fileNames.insert(foldedFileName(record));
        m_taken.push_back(std::move(taken));
    }

    // A process without windows is ended at once: nothing else can stop it.
    void endWindowless()
    {
        for (auto& taken : m_taken) {
            if (!taken->decided && taken->record.m_windows.empty())
                decideAndEnd(*taken);
        }
    }

    bool hasWindowed() const
    {
        for (const auto& taken : m_taken) {
            if (!taken->record.m_windows.empty())
                return true;
        }
        return false;
    }

    void requestCloses()
    {
        for (const auto& taken : m_taken) {
            for (HWND window : taken->record.m_windows)
                requestClose(window);
        }
    }

    // Waits, taking followers meanwhile, to be ended with the processes
    // whose wait this is (a partner ended alone is restarted at once); stops
    // early once until() holds.
    void waitFollowing(DWORD ms, const std::function<bool()>& until = std::function<bool()>())
    {
        const ULONGLONG deadline = GetTickCount64() + ms;
        for (;;) {
            follow(false);
            if (until && until())
                return;
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                return;
            Sleep(static_cast<DWORD>(deadline - now < kFollowStepMs ? deadline - now : kFollowStepMs));
        }
    }

    // Decides each process with windows after the wait; those whose windows
    // are all gone get the grace to end by themselves first. Every decision
    // is logged before the first of them ends, so that the ends follow one
    // another with nothing in between.
    void decideWindowed()
    {
        std::vector<Taken*> awaiting;
        for (auto& taken : m_taken) {
            if (!taken->decided && decide(*taken, false) == EndVerdict::AwaitExit)
                awaiting.push_back(taken.get());
        }
        if (!awaiting.empty())
            waitFollowing(kGraceAfterWindowsGoneMs, [&awaiting] {
                for (Taken* taken : awaiting) {
                    if (stillRunning(*taken))
                        return false;
                }
                return true;
            });
        for (Taken* taken : awaiting)
            decide(*taken, true);
        for (auto& taken : m_taken) {
            if (taken->decided && verdictEnds(taken->verdict) && taken->result == EndResult::NotTried)
                logEnding(*taken);
        }
        for (auto& taken : m_taken) {
            if (taken->decided && verdictEnds(taken->verdict) && taken->result == EndResult::NotTried)
                endProcess(*taken);
        }
    }

    // Looks for followers until none came for a while after the last end.
    void followUntilQuiet()
    {
        const ULONGLONG bound = GetTickCount64() + kMostFollowingMs;
        ULONGLONG quietSince = GetTickCount64();
        while (GetTickCount64() - quietSince < kQuietAfterEndsMs && GetTickCount64() < bound) {
            if (follow(true))
                quietSince = GetTickCount64();
            Sleep(kFollowStepMs / 2);
        }
    }

    void report()
    {
        for (const auto& taken : m_taken) {
            noteResult(*taken);
            if (!reportsBlock(taken->verdict, taken->result))
                continue;
            if (m_blockEvent)
                m_blockEvent(taken->record.m_pid, taken->record.m_name, taken->record.m_path);
            if (m_reasonEvent)
                m_reasonEvent(blockReportOf(taken->record));
        }
    }

private:
    EndVerdict decide(Taken& taken, bool graceOver)
    {
        EndFacts facts;
        // Gone before the sweep began: it was neither asked nor ended.
        facts.hadWindows = !taken.record.m_windows.empty() && !taken.endedBefore;
        facts.running = stillRunning(taken);
        // The desktop is searched only for a process that still runs.
        facts.showing = facts.hadWindows && facts.running && stillShowsWindow(taken.record);
        facts.windowsLeft = facts.hadWindows && facts.running && windowsLeft(taken.record);
        facts.graceOver = graceOver;
        taken.verdict = decideEnd(facts);
        taken.decided = taken.verdict != EndVerdict::AwaitExit;
        return taken.verdict;
    }

    void decideAndEnd(Taken& taken)
    {
        if (decide(taken, true) == EndVerdict::EndAtOnce) {
            logEnding(taken);
            endProcess(taken);
        }
    }

    // One look at the process list: each program that a process of the
    // sweep started, and each other copy of its program, is judged and,
    // when blocked, taken, and ended at once when endNow is set. True when
    // it ended one.
    bool follow(bool endNow)
    {
        ProcessList list;
        if (!takeProcessList(list))
            return false;
        bool ended = false;
        for (const Follower& follower : findFollowers(list, m_scope)) {
            m_scope.lookedAt.insert(follower.process.m_pid);
            DWORD error = 0;
            UniqueHandle process = openForEnding(follower.process.m_pid, error);
            if (!process || !isFollower(follower, process.get()))
                continue;
            ProcessRecord record;
            record.m_pid = follower.process.m_pid;
            record.m_name = follower.process.m_name;
            record.m_path = imagePathOfProcess(process.get());
            if (follower.reason == FollowReason::SameProgram && !sameProgramAsTaken(record))
                continue;
            if (!m_judge(record))
                continue;
            const std::size_t before = m_taken.size();
            take(record, std::move(process));
            if (m_taken.size() == before)
                continue;
            // Started by a blocked program or a copy of one: it has no
            // close request and no wait of its own.
            Taken& taken = *m_taken.back();
            taken.decided = true;
            taken.verdict = EndVerdict::EndAtOnce;
            if (endNow) {
                logEnding(taken);
                endProcess(taken);
                ended = true;
            }
        }
        return ended;
    }

    // A child was started by the process of the sweep with its parent's id
    // only when it was created after that process (the id may be reused).
    bool isFollower(const Follower& follower, HANDLE process) const
    {
        if (follower.reason != FollowReason::Child)
            return true;
        const std::uint64_t created = creationTimeOf(process);
        for (const auto& taken : m_taken) {
            if (taken->record.m_pid == follower.process.m_parentPid)
                return created == 0 || taken->creation == 0 || created >= taken->creation;
        }
        return false;
    }

    bool sameProgramAsTaken(const ProcessRecord& record) const
    {
        if (record.m_path.empty())
            return false;
        const std::string path = toLowerAscii(record.m_path);
        for (const auto& taken : m_taken) {
            if (toLowerAscii(taken->record.m_path) == path)
                return true;
        }
        return false;
    }

    // A failure is logged once per process, and the process is given up, so
    // that the next judgement of it tries again.
    static void noteResult(const Taken& taken)
    {
        const ProcessRecord& record = taken.record;
        if (taken.result != EndResult::Failed) {
            sweepMemory().forgetEndFailure(record.m_pid);
            return;
        }
        sweepMemory().release(record.m_pid);
        if (sweepMemory().noteEndFailure(record.m_pid, record.m_path))
            writeLog(LOG_LEVEL_ERR,
                     (boost::format(kEndFailedLine) % record.m_pid % record.m_path % systemErrorText(taken.endError) %
                      static_cast<unsigned long>(taken.endError))
                         .str(),
                     "");
    }

    OrvaBlockEvent m_blockEvent;
    OrvaBlockReportEvent m_reasonEvent;
    FollowerJudge m_judge;
    SweepScope m_scope;
    std::vector<std::unique_ptr<Taken>> m_taken;
};

} // namespace

void setShownWindowTest(ShownWindowTest test) { g_shownWindowTest.store(test); }

EndVerdict decideEnd(const EndFacts& facts)
{
    if (!facts.running)
        return facts.hadWindows ? EndVerdict::ClosedByItself : EndVerdict::GoneBeforeEnd;
    if (!facts.hadWindows)
        return EndVerdict::EndAtOnce;
    if (facts.showing)
        return EndVerdict::EndStillShowing;
    // Hidden is not closed: a program that hides in the tray runs on.
    if (facts.windowsLeft)
        return EndVerdict::EndHidden;
    return facts.graceOver ? EndVerdict::EndAfterGrace : EndVerdict::AwaitExit;
}

bool verdictEnds(EndVerdict verdict)
{
    return verdict == EndVerdict::EndAtOnce || verdict == EndVerdict::EndStillShowing ||
           verdict == EndVerdict::EndHidden || verdict == EndVerdict::EndAfterGrace;
}

bool reportsBlock(EndVerdict verdict, EndResult result)
{
    if (verdict == EndVerdict::ClosedByItself)
        return true;
    if (!verdictEnds(verdict))
        return false;
    // One asked to close that ended just before its end came closed.
    return result == EndResult::Ended || (result == EndResult::WasGone && verdict != EndVerdict::EndAtOnce);
}

bool endFailedFor(std::uint32_t pid, const std::string& path) { return sweepMemory().endFailed(pid, path); }

void enforceBlock(const ProcessRecord& record, const OrvaBlockEvent& blockEvent)
{
    enforceBlocks(std::vector<ProcessRecord>(1, record), blockEvent);
}

void enforceBlocks(const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent,
                   const OrvaBlockReportEvent& reasonEvent, const FollowerJudge& judge)
{
    Sweep sweep(blockEvent, reasonEvent, judge);
    for (const ProcessRecord& record : records)
        sweep.take(record);
    sweep.endWindowless();
    sweep.requestCloses();
    // Once for the whole sweep; its programs' followers are ended meanwhile.
    if (sweep.hasWindowed())
        sweep.waitFollowing(kWaitAfterCloseMs);
    sweep.decideWindowed();
    sweep.followUntilQuiet();
    sweep.report();
}
