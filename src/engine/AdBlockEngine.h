// The single object behind the exported interface: its lifecycle and the
// monitoring loop (the census every pass, the reported windows' own passes,
// the retests of windows that settle late), the kept census, the host's
// events, the audit gate, the process watcher and its workers, and the rule
// operations on the store.
#ifndef ORVA_ENGINE_ADBLOCKENGINE_H
#define ORVA_ENGINE_ADBLOCKENGINE_H

#include "engine/NewWindowWatch.h"
#include "engine/PassPacer.h"
#include "engine/ProcessLookupCache.h"
#include "engine/WindowRetest.h"
#include "policy/BlockGate.h"
#include "engine/WindowCensus.h"
#include "policy/ProcessEvent.h"
#include "policy/ProcessRecord.h"
#include "util/LibraryThreads.h"

#include "OrvaAdBlock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

class NewWindowHook;
class ProcessMonitor;
class StartedProcessQueue;

// How the monitoring loop works; all on unless a benchmark compares.
struct MonitorOptions {
    // Keep each process's image, looked up once, while it shows windows.
    bool rememberProcesses = true;
    // Listen for new top-level windows of other processes.
    bool wakeOnNewWindows = true;
    // With wakeOnNewWindows: look at a reported window's process at once in
    // a pass of its own; off, the report brings the next full census forward
    // instead (at most once per 50 ms).
    bool passOnNewWindows = true;
    // The pause after each full census (a test lengthens it to show what the
    // reported windows' passes do alone).
    std::chrono::milliseconds passPause = std::chrono::milliseconds(300);
};

// The processes the watcher never reports: comma-separated names, each
// compared with the whole folded name of a started process.
extern const char watcherIgnoreList[];

class AdBlockEngine
{
public:
    // Points the rule store at the rule file beside the host and loads it.
    AdBlockEngine();
    // Stops the engine's threads and waits for them: their code uses it.
    ~AdBlockEngine();
    AdBlockEngine(const AdBlockEngine&) = delete;
    AdBlockEngine& operator=(const AdBlockEngine&) = delete;

    // Before start only.
    void setMonitorOptions(const MonitorOptions& options);

    // Starts the monitoring thread once; later calls do nothing until a stop
    // has ended every thread. True when this call launched it. A new start
    // looks at every window again.
    bool start();
    // Ends the monitoring loop, its workers and the watcher, and waits for
    // them up to timeoutMs; true once they all have ended (a running host
    // event finishes first). Called on one of those threads (from a host
    // event), it only asks them to end and returns false, since the caller
    // cannot have ended.
    bool stop(DWORD timeoutMs);
    // Started, and no stop asked for since.
    bool monitoring() const;
    // Makes the next pass treat every qualifying window as new, also when it
    // arrives while a pass is under way.
    void blockAd();

    void regBlockEvent(const OrvaBlockEvent& event);
    void regSuspectEvent(const OrvaSuspectEvent& event);
    // Audit mode and the reason for each block (see OrvaAdBlock.h).
    void regBlockReasonEvent(const OrvaBlockReportEvent& event);
    void regAuditEvent(const OrvaBlockReportEvent& event);
    // Switched off, the programs audit mode held back that still run are
    // judged again: a census's by the next pass, a started program's by the
    // started-program workers.
    void setAuditMode(bool on);
    bool auditMode() const;
    // Where every block of this engine turns into enforcement.
    BlockGate& blockGate() { return m_gate; }

    void insertAdData(const OrvaAdItem& item, bool save);
    void removeAdData(const OrvaAdItem& item, bool save);
    void clearAdData(bool save);
    void insertAdWhiteData(const std::string& name, bool save);
    void removeAdWhiteData(const std::string& name, bool save);
    void clearAdWhiteData(bool save);
    void insertClientAdData(const std::string& path, bool save);
    void removeClientAdData(const std::string& path, bool save);
    void clearClientAdData(bool save);
    void insertClientAdWhiteData(const std::string& path, bool save);
    void removeClientAdWhiteData(const std::string& path, bool save);
    void clearClientAdWhiteData(bool save);
    void setSuspectedRules(const std::vector<std::string>& rules, bool save);
    void saveAdData();
    std::string getAdBlockVersion() const;
    void setAdBlockVersion(const std::string& version);
    std::string getAdSuspectVersion() const;
    void setAdSuspectVersion(const std::string& version);
    OrvaBlockType getBlockType() const;
    void setBlockType(OrvaBlockType type);
    std::vector<std::string> getClientBlackList() const;
    std::vector<std::string> getClientWhiteList() const;
    std::vector<std::string> getSuspectedRules() const;
    std::vector<std::string> getAdWhiteList() const;
    std::vector<OrvaAdRule> getAdData() const;
    // How this engine's load found the rule file.
    OrvaRuleLoad getRuleLoad() const;

    // Used by the monitoring thread and the watcher's handler.
    WindowSnapshot snapshotCopy() const;
    OrvaBlockEvent blockEventCopy() const;
    OrvaSuspectEvent suspectEventCopy() const;

    // One census, comparison and hand-over, as the monitoring thread runs it.
    void monitorPass();
    // The pass's two visits to the kept census: a copy of it to compare
    // with, and its replacement by the new census unless a blockAd came in
    // between (the token tells).
    WindowSnapshot beginPass(std::uint64_t& token);
    void finishPass(const WindowSnapshot& current, std::uint64_t token);
    // The monitoring thread's body: the watcher and the new-window hook,
    // then passes until a stop; the hook ends with the loop.
    void monitorLoop();
    // Whether the new-window hook is set and its thread runs.
    bool newWindowHookRunning() const;
    // How many full passes (censuses of the whole desktop) the monitoring
    // loop has run.
    std::uint64_t passesRun() const { return m_passesRun.load(); }
    // How many passes of reported windows' processes it has run.
    std::uint64_t reportedWindowPassesRun() const { return m_reportedWindowPassesRun.load(); }
    // How many monitoring loops this engine has begun (0 or 1).
    int monitorLoopsStarted() const { return m_loopsStarted.load(); }
    // The started programs the watcher hands over, judged on workers.
    StartedProcessQueue& startedProcesses() { return *m_startedProcesses; }

private:
    void saveIf(bool save);
    void startWatcher();
    void startNewWindowHook();
    void stopNewWindowHook();
    void onNewWindow(HWND window);
    // The processes of current that are new or changed since previous go
    // to a worker, with the events as they are now.
    void handOverNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current);
    // The watched windows of current that changed since their test go to a
    // worker to be tested again.
    void retestChangedWindows(const WindowSnapshot& current);
    // A pass over the reported windows alone: added to the kept records of
    // their processes, the windows new to them handed over as a full pass
    // does, the records in the kept census replaced.
    void processesPass(const ReportedWindows& reported);
    // The reported windows that are due: the processes of those that
    // qualify now get a pass of their own.
    void lookAtReportedWindows();
    // The census's finds of windows new to their processes, handed over
    // while it runs: the windows known when it began, each new window it
    // takes, and the hand-over of those found so far (from its interlude).
    void beginEarlyFinds();
    void noteTakenWindow(HWND window, const CensusCandidate& candidate);
    // Hands the shown windows at the top of the Z order that the kept census
    // does not hold to the watch (during a long census, now and then).
    void lookAtTopWindows(PassClock::time_point now);
    void handOverEarlyFinds();
    // Whether pid may have a pass of its own at now (see processPassDue).
    bool ownPassDue(std::uint32_t pid, PassClock::time_point now);
    // Drops the passes that no longer hold one back.
    void forgetOldOwnPasses(PassClock::time_point now);
    // Whether reported new windows are watched and their processes looked
    // at between the censuses (and during a long one).
    bool looksAtReportedWindows() const { return m_options.wakeOnNewWindows && m_options.passOnNewWindows; }
    // The pause after a pass that began at began, cut short by a new window
    // or a stop; false when a stop was asked for before or during it.
    bool pauseBetweenPasses(PassClock::time_point began);

    // Takes the processes to be judged again out of previous, the kept
    // census a pass compares with (under m_mutex).
    void forgetRejudged(WindowSnapshot& previous);

    mutable std::mutex m_mutex; // guards m_snapshot, m_blockAdRequests, m_rejudge and both events
    WindowSnapshot m_snapshot;
    // Processes whose windows the next pass hands over as new, whatever the
    // kept census says.
    std::set<std::uint32_t> m_rejudge;
    BlockGate m_gate;
    std::uint64_t m_blockAdRequests = 0;
    OrvaBlockEvent m_blockEvent;
    OrvaSuspectEvent m_suspectEvent;
    std::shared_ptr<ProcessMonitor> m_processMonitor; // monitoring thread only
    std::mutex m_lifecycleMutex; // orders start against the end of a stop
    MonitorOptions m_options; // before m_pacer, which starts with its pause
    ProcessLookupCache m_processes; // monitoring thread only
    PassPacer m_pacer;
    // Set by the monitoring thread before its first pass; its stop() ends
    // and joins the hook's thread.
    std::unique_ptr<NewWindowHook> m_newWindowHook;
    std::atomic<bool> m_newWindowHookRunning{false};
    std::atomic<std::uint64_t> m_passesRun{0};
    std::atomic<std::uint64_t> m_reportedWindowPassesRun{0};
    NewWindowWatch m_watch;
    // The processes whose records a pass of their own replaced since the
    // current full census began: the census may have read them before that
    // pass, so their newer records stand (monitoring thread only).
    std::set<std::uint32_t> m_passedSinceCensusBegan;
    // The windows of the kept census when the current census began, the new
    // ones it has taken and not yet handed over, and when it last handed
    // such finds over (monitoring thread only).
    std::unordered_set<HWND> m_knownAtCensusBegin;
    ReportedWindows m_earlyFinds;
    PassClock::time_point m_lastEarlyHandOver;
    PassClock::time_point m_nextTopLook;
    std::unordered_set<HWND> m_lookedAtOnTop; // handed to the watch by this census's looks at the top
    // When each process last had a pass of its own, while that is recent
    // (monitoring thread only).
    std::map<std::uint32_t, PassClock::time_point> m_ownPassAt;
    // Windows of undecided processes tested without a match, for their
    // first seconds: workers add to it, each census looks at it.
    WindowRetestWatch m_retests;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_loopsStarted{0};
    std::shared_ptr<StartedProcessQueue> m_startedProcesses; // its workers run on m_threads
    // Every thread of this engine: monitoring loop, workers, watcher. Last,
    // so that its threads are gone before the members they use.
    LibraryThreads m_threads;
};

// How many saves the calling thread has made that wrote nothing: a caller
// compares it before and after a rule operation to learn whether its save
// failed (the class's operations return nothing).
std::uint64_t failedSavesOnThisThread();

// Judges a started program by its image before it shows a window, and
// blocks it when the rules say so, on the calling thread; context is the
// engine.
void onProcessCreated(ProcessEvent event, void* context);
// The process watcher's handler: hands the started program to the engine's
// workers (startedProcesses) and returns at once; context is the engine.
void queueStartedProcess(ProcessEvent event, void* context);

#endif
