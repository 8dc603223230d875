#include "engine/AdBlockEngine.h"

#include "engine/CensusWindowCheck.h"
#include "engine/HostRuleLoad.h"
#include "engine/ModuleInfo.h"
#include "engine/NewWindowHook.h"
#include "engine/NewWindowPipeline.h"
#include "engine/ProcessUtil.h"
#include "engine/RuleLoadLine.h"
#include "engine/StartedProcessQueue.h"
#include "engine/WindowCensus.h"
#include "logging/LogFacade.h"
#include "policy/Classification.h"
#include "policy/Enforcement.h"
#include "policy/ProcessMonitor.h"
#include "policy/ProcessRules.h"
#include "store/OrvaAdDataUtil.h"
#include "util/FailureReason.h"
#include "util/TextUtil.h"

#include <boost/format.hpp>

#include <windows.h>

#include <exception>
#include <stdexcept>

const char watcherIgnoreList[] =
    "cl.exe,cmd.exe,cscript.exe,conhost.exe,dllhost.exe,explorer.exe,findstr.exe,"
    "prcsinfo.exe,searchfilterhost.exe,sgtool.exe,svchost.exe,taskhost.exe,"
    "taskkill.exe,tasklist.exe,taskmgr.exe,wmiapsrv.exe,wmic.exe,wmiprvse.exe";

namespace {

// New windows often come in bursts (a program's windows one after another);
// one early pass per gap sees them all.
const std::chrono::milliseconds kEarlyPassGap(50);
// How often a long census looks at the top of the Z order, and how far down.
const std::chrono::milliseconds kTopLookGap(100);
const int kTopLookWindows = 16;

// "无法启动监控线程，原因：%s"
const char kLoopNotStartedLine[] =
    "\xce\xde\xb7\xa8\xc6\xf4\xb6\xaf\xbc\xe0\xbf\xd8\xcf\xdf\xb3\xcc\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%s";
// "无法启动进程监视线程，原因：%s"
const char kWatcherNotStartedLine[] =
    "\xce\xde\xb7\xa8\xc6\xf4\xb6\xaf\xbd\xf8\xb3\xcc\xbc\xe0\xca\xd3\xcf\xdf\xb3\xcc\xa3\xac\xd4\xad\xd2\xf2"
    "\xa3\xba%s";
// "本轮窗口监控出现异常，原因：%s"
const char kPassFailedLine[] =
    "\xb1\xbe\xc2\xd6\xb4\xb0\xbf\xda\xbc\xe0\xbf\xd8\xb3\xf6\xcf\xd6\xd2\xec\xb3\xa3\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%s";

// "规则文件保存失败：%s，原因：%s"
const char kSaveFailedLine[] =
    "\xb9\xe6\xd4\xf2\xce\xc4\xbc\xfe\xb1\xa3\xb4\xe6\xca\xa7\xb0\xdc\xa3\xba%s\xa3\xac\xd4\xad\xd2\xf2"
    "\xa3\xba%s";
// "处理新进程时出现异常，PID：【%d】，原因：%s"
const char kCreatedFailedLine[] =
    "\xb4\xa6\xc0\xed\xd0\xc2\xbd\xf8\xb3\xcc\xca\xb1\xb3\xf6\xcf\xd6\xd2\xec\xb3\xa3\xa3\xacPID\xa3\xba\xa1\xbe%d"
    "\xa1\xbf\xa3\xac\xd4\xad\xd2\xf2\xa3\xba%s";
void logFailure(const char* format, const std::exception& e)
{
    writeLog(LOG_LEVEL_ERR, (boost::format(format) % e.what()).str(), "");
}

thread_local std::uint64_t t_failedSaves = 0;

// Saves the rules; a save that wrote nothing is logged, since the changes
// made since the last save are lost at the next start, and counted for the
// caller's thread.
void saveRules()
{
    OrvaAdDataUtil& store = ruleStore();
    const RuleSaveReport report = store.save();
    if (report.m_status != RuleSaveStatus::Failed)
        return;
    ++t_failedSaves;
    const std::string reason =
        report.m_error != 0 ? systemErrorText(static_cast<DWORD>(report.m_error)) : report.m_detail;
    writeLog(LOG_LEVEL_ERR, (boost::format(kSaveFailedLine) % store.dataFile() % reason).str(), "");
}

typedef std::lock_guard<std::mutex> Lock;

std::shared_ptr<OrvaAdDataModel> model() { return ruleStore().getModel(); }

// The windows the census takes in the blocking mode of the moment.
CensusFilter currentCensusFilter() { return censusFilterFor(model()->getBlockType()); }

ProcessRecord recordOf(const ProcessEvent& event)
{
    ProcessRecord record;
    record.m_pid = event.m_pid;
    record.m_name = event.m_name;
    record.m_path = event.m_path;
    return record;
}

void logStartedProcessFailure(std::uint32_t pid)
{
    writeLog(LOG_LEVEL_ERR, (boost::format(kCreatedFailedLine) % pid % reasonOf(std::current_exception())).str(),
             "");
}

// Judges a started program and logs the decision; true when it is blocked,
// its reason then set on the record.
bool judgeStartedProcess(ProcessRecord& record)
{
    try {
        const ProcessJudgement judgement = judgeAndLogProcessRules(record);
        record.m_reason = blockReasonOf(judgement);
        return verdictBlocks(judgement.m_verdict);
    } catch (...) {
        logStartedProcessFailure(record.m_pid);
        return false;
    }
}

// The first qualifying window of a process names it, as in the census.
void addReported(ReportedWindows& reported, HWND window, CensusCandidate candidate)
{
    const std::uint32_t pid = candidate.pid;
    auto known = reported.find(pid);
    if (known == reported.end())
        known = reported.insert(std::make_pair(pid, ReportedProcess{std::move(candidate), {}})).first;
    known->second.windows.push_back(window);
}

void blockStartedProcesses(BlockGate* gate, const std::vector<ProcessRecord>& records,
                           const OrvaBlockEvent& blockEvent)
{
    try {
        carryOutBlocks(gate, records, blockEvent);
    } catch (...) {
        logStartedProcessFailure(records.front().m_pid);
    }
}

} // namespace

// The pause is the options' (declared before the pacer), so that it has one
// default.
AdBlockEngine::AdBlockEngine() : m_pacer(m_options.passPause, kEarlyPassGap)
{
    // Enforcement tells whether a blocked process still shows a window as
    // the census would see it.
    setShownWindowTest(&censusWouldTakeWindow);
    OrvaAdDataUtil& store = ruleStore();
    store.setDataFile(ruleFilePath(moduleDirectory()));
    const RuleFileReport report = store.load();
    // A long client white list's keys are computed here, once, rather than
    // by the first judgement, which would hold the list's lock meanwhile.
    keepSoftwareFolderKeys(*store.getModel());
    // A file not read in full: the administrator learns what is kept aside.
    const std::string line = ruleLoadLine(store.dataFile(), report);
    if (!line.empty())
        writeLog(LOG_LEVEL_ERR, line, "");
    m_startedProcesses = std::make_shared<StartedProcessQueue>(
        m_threads, &judgeStartedProcess,
        [this](const std::vector<ProcessRecord>& records) {
            blockStartedProcesses(&m_gate, records, blockEventCopy());
        });
}

std::uint64_t failedSavesOnThisThread() { return t_failedSaves; }

AdBlockEngine::~AdBlockEngine() { stop(INFINITE); }

void AdBlockEngine::setMonitorOptions(const MonitorOptions& options)
{
    m_options = options;
    m_pacer.setPause(options.passPause);
}

bool AdBlockEngine::start()
{
    // One loop and one watcher per engine: a second start must not replace
    // the watcher of a loop that already runs, nor start while the threads
    // of a stop that timed out still run.
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    if (m_started.load() || m_threads.stopSignal().requested())
        return false;
    {
        Lock lock(m_mutex);
        m_snapshot.clear();
    }
    m_watch.clear();
    try {
        if (!m_threads.launch([this] { monitorLoop(); }))
            throw std::runtime_error("CreateThread failed");
    } catch (const std::exception& e) {
        logFailure(kLoopNotStartedLine, e);
        return false;
    }
    m_started.store(true);
    return true;
}

bool AdBlockEngine::stop(DWORD timeoutMs)
{
    m_threads.requestStop();
    // The loop's pause waits on the pacer, not on the stop signal.
    m_pacer.wake();
    if (m_threads.callerIsOne() || !m_threads.waitAll(timeoutMs))
        return false;
    std::lock_guard<std::mutex> lifecycle(m_lifecycleMutex);
    if (m_threads.running() == 0) {
        m_threads.reset();
        m_started.store(false);
    }
    return true;
}

bool AdBlockEngine::monitoring() const { return m_started.load() && !m_threads.stopSignal().requested(); }

void AdBlockEngine::blockAd()
{
    Lock lock(m_mutex);
    m_snapshot.clear();
    ++m_blockAdRequests;
}

void AdBlockEngine::regBlockEvent(const OrvaBlockEvent& event)
{
    Lock lock(m_mutex);
    m_blockEvent = event;
}

void AdBlockEngine::regSuspectEvent(const OrvaSuspectEvent& event)
{
    Lock lock(m_mutex);
    m_suspectEvent = event;
}

void AdBlockEngine::regBlockReasonEvent(const OrvaBlockReportEvent& event) { m_gate.regReasonEvent(event); }

void AdBlockEngine::regAuditEvent(const OrvaBlockReportEvent& event) { m_gate.regAuditEvent(event); }

bool AdBlockEngine::auditMode() const { return m_gate.auditMode(); }

void AdBlockEngine::setAuditMode(bool on)
{
    std::vector<ProcessRecord> started;
    {
        const std::vector<ProcessRecord> held = m_gate.setAuditMode(on);
        Lock lock(m_mutex);
        for (const ProcessRecord& record : held) {
            // A census saw its windows and sees them again; the watcher
            // reports a program once, so its record is handed back.
            if (record.m_windows.empty())
                started.push_back(record);
            else
                m_rejudge.insert(record.m_pid);
        }
    }
    // A stopped engine ends nothing; its next start looks at every window anew.
    if (!monitoring())
        return;
    for (ProcessRecord& record : started) {
        record.m_reason = BlockReason();
        m_startedProcesses->add(record);
    }
    m_pacer.wake();
}

void AdBlockEngine::forgetRejudged(WindowSnapshot& previous)
{
    for (std::uint32_t pid : m_rejudge)
        previous.erase(pid);
    m_rejudge.clear();
}

WindowSnapshot AdBlockEngine::snapshotCopy() const
{
    Lock lock(m_mutex);
    return m_snapshot;
}

OrvaBlockEvent AdBlockEngine::blockEventCopy() const
{
    Lock lock(m_mutex);
    return m_blockEvent;
}

OrvaSuspectEvent AdBlockEngine::suspectEventCopy() const
{
    Lock lock(m_mutex);
    return m_suspectEvent;
}

WindowSnapshot AdBlockEngine::beginPass(std::uint64_t& token)
{
    Lock lock(m_mutex);
    token = m_blockAdRequests;
    WindowSnapshot previous = m_snapshot;
    forgetRejudged(previous);
    return previous;
}

void AdBlockEngine::finishPass(const WindowSnapshot& current, std::uint64_t token)
{
    Lock lock(m_mutex);
    // A blockAd that came after the pass took its copy would be undone by
    // storing the census; the snapshot stays empty so that the next pass
    // looks at every process again, as the host asked.
    if (m_blockAdRequests == token)
        m_snapshot = current;
}

void AdBlockEngine::monitorPass()
{
    m_passedSinceCensusBegan.clear();
    // A census of a crowded desktop takes long; reported windows that fall
    // due meanwhile are looked at in between, and so are the census's own
    // finds of windows new to their processes (those no hook reported, such
    // as a window shown long after it was made). Where no window is ever
    // reported, the census's windows cost no look at the watch.
    CensusInterlude interlude;
    CensusTaken taken;
    if (looksAtReportedWindows()) {
        beginEarlyFinds();
        interlude = [this] {
            const PassClock::time_point now = PassClock::now();
            if (now >= m_nextTopLook)
                lookAtTopWindows(now);
            if (m_watch.nextDue() <= now)
                lookAtReportedWindows();
            handOverEarlyFinds();
        };
        taken = [this](HWND window, const CensusCandidate& candidate) { noteTakenWindow(window, candidate); };
    }
    const StopSignal* stop = &m_threads.stopSignal();
    const CensusFilter filter = currentCensusFilter();
    WindowSnapshot current = m_options.rememberProcesses ? takeWindowSnapshot(m_processes, interlude, filter, stop, taken)
                                                         : takeWindowSnapshot(interlude, filter, stop, taken);
    // What the census found early and did not hand over yet is in current.
    m_earlyFinds.clear();
    m_knownAtCensusBegin.clear();
    m_lookedAtOnTop.clear();
    // A census cut short by a stop saw part of the desktop only.
    if (stop->requested())
        return;
    retestChangedWindows(current);
    std::uint64_t token = 0;
    const WindowSnapshot previous = beginPass(token);
    // The windows that their own passes handed over during the census stay
    // known, also where the census read their process before they showed.
    addKeptWindows(current, previous, m_passedSinceCensusBegan);
    handOverNewProcesses(previous, current);
    finishPass(current, token);
}

void AdBlockEngine::beginEarlyFinds()
{
    m_earlyFinds.clear();
    m_knownAtCensusBegin.clear();
    m_lastEarlyHandOver = PassClock::time_point();
    m_nextTopLook = PassClock::time_point();
    m_lookedAtOnTop.clear();
    Lock lock(m_mutex);
    // A census after a start or a blockAd finds every window new: the whole
    // census is handed over at its end, as one.
    for (const auto& entry : m_snapshot)
        m_knownAtCensusBegin.insert(entry.second.m_windows.begin(), entry.second.m_windows.end());
}

void AdBlockEngine::lookAtTopWindows(PassClock::time_point now)
{
    m_nextTopLook = now + kTopLookGap;
    if (m_knownAtCensusBegin.empty())
        return;
    // A window shown long after it was made is reported by no hook; shown,
    // it is among the first of the desktop's Z order, which the census read
    // long ago. The few at the top that no record holds and that are shown
    // go to the watch, as reported windows do, once per census: the watch
    // looks at them again as long as they may still qualify.
    HWND window = GetTopWindow(nullptr);
    for (int i = 0; window && i < kTopLookWindows; ++i, window = GetWindow(window, GW_HWNDNEXT)) {
        if (m_knownAtCensusBegin.count(window) || m_lookedAtOnTop.count(window) || !IsWindowVisible(window))
            continue;
        m_lookedAtOnTop.insert(window);
        m_watch.report(window, now);
    }
}

void AdBlockEngine::noteTakenWindow(HWND window, const CensusCandidate& candidate)
{
    if (m_knownAtCensusBegin.empty() || m_knownAtCensusBegin.count(window))
        return;
    addReported(m_earlyFinds, window, candidate);
}

void AdBlockEngine::handOverEarlyFinds()
{
    if (m_earlyFinds.empty() || m_threads.stopSignal().requested())
        return;
    const PassClock::time_point now = PassClock::now();
    // Finds that come one after another go together, at most one hand-over
    // per gap; a process that had a pass of its own lately waits for the
    // census's end, as its reported windows wait for its next pass.
    if (now - m_lastEarlyHandOver < kEarlyPassGap)
        return;
    forgetOldOwnPasses(now);
    ReportedWindows due;
    for (auto it = m_earlyFinds.begin(); it != m_earlyFinds.end();) {
        if (ownPassDue(it->first, now)) {
            due.insert(*it);
            it = m_earlyFinds.erase(it);
        } else {
            ++it;
        }
    }
    if (due.empty())
        return;
    m_lastEarlyHandOver = now;
    processesPass(due);
    for (const auto& entry : due)
        m_ownPassAt[entry.first] = now;
}

void AdBlockEngine::handOverNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current)
{
    const WindowSnapshot news = findNewProcesses(previous, current);
    if (!news.empty())
        dispatchNewProcesses(m_threads, news, blockEventCopy(), suspectEventCopy(), &m_gate, &m_retests);
}

void AdBlockEngine::retestChangedWindows(const WindowSnapshot& current)
{
    const WindowSnapshot changed = m_retests.takeChanged(current, PassClock::now());
    if (!changed.empty())
        dispatchWindowRetests(m_threads, changed, blockEventCopy(), suspectEventCopy(), m_retests, &m_gate);
}

void AdBlockEngine::processesPass(const ReportedWindows& reported)
{
    std::set<std::uint32_t> pids;
    for (const auto& entry : reported)
        pids.insert(entry.first);
    std::uint64_t token = 0;
    WindowSnapshot previous;
    {
        Lock lock(m_mutex);
        token = m_blockAdRequests;
        replaceRecords(previous, m_snapshot, pids);
        // Only these processes are looked at: the others wait for the census.
        for (std::uint32_t pid : pids) {
            if (m_rejudge.erase(pid))
                previous.erase(pid);
        }
    }
    const WindowSnapshot current = recordsWithReportedWindows(previous, reported);
    handOverNewProcesses(previous, current);
    {
        Lock lock(m_mutex);
        // As in finishPass: a blockAd since the copy leaves the census empty.
        if (m_blockAdRequests == token)
            replaceRecords(m_snapshot, current, pids);
    }
    m_passedSinceCensusBegan.insert(pids.begin(), pids.end());
    // Known from now on, so that the census's look at the top of the Z
    // order does not hand them to the watch again.
    if (!m_knownAtCensusBegin.empty())
        for (const auto& entry : reported)
            m_knownAtCensusBegin.insert(entry.second.windows.begin(), entry.second.windows.end());
    ++m_reportedWindowPassesRun;
}

bool AdBlockEngine::ownPassDue(std::uint32_t pid, PassClock::time_point now)
{
    auto last = m_ownPassAt.find(pid);
    if (last == m_ownPassAt.end())
        return processPassDue(false, std::chrono::milliseconds::zero());
    return processPassDue(true, std::chrono::duration_cast<std::chrono::milliseconds>(now - last->second));
}

void AdBlockEngine::forgetOldOwnPasses(PassClock::time_point now)
{
    for (auto it = m_ownPassAt.begin(); it != m_ownPassAt.end();) {
        if (now - it->second >= processPassGap())
            it = m_ownPassAt.erase(it);
        else
            ++it;
    }
}

void AdBlockEngine::lookAtReportedWindows()
{
    try {
        const PassClock::time_point now = PassClock::now();
        forgetOldOwnPasses(now);
        ReportedWindows reported;
        const CensusFilter filter = currentCensusFilter();
        for (const WatchedWindow& watched : m_watch.takeDue(now)) {
            CensusCandidate candidate;
            const bool exists = IsWindow(watched.window) != FALSE;
            const CensusSkip skip = exists ? screenTopLevelWindow(watched.window, candidate, &lookUpProcessImage, filter)
                                           : CensusSkip::NullHandle;
            const WatchVerdict verdict = judgeWatchedWindow(
                exists, skip, std::chrono::duration_cast<std::chrono::milliseconds>(now - watched.reported));
            if (verdict == WatchVerdict::Qualifies && ownPassDue(candidate.pid, now))
                addReported(reported, watched.window, std::move(candidate));
            else if (verdict == WatchVerdict::Qualifies)
                m_watch.lookAgainAt(watched, m_ownPassAt[candidate.pid] + processPassGap());
            else if (verdict == WatchVerdict::NotYet)
                m_watch.lookAgainLater(watched, now);
        }
        if (reported.empty() || m_threads.stopSignal().requested())
            return;
        processesPass(reported);
        for (const auto& entry : reported)
            m_ownPassAt[entry.first] = now;
    } catch (const std::exception& e) {
        // As a failed census: dropped; the next census finds what it missed.
        logFailure(kPassFailedLine, e);
    }
}

void AdBlockEngine::startWatcher()
{
    try {
        m_processMonitor = std::make_shared<ProcessMonitor>(watcherIgnoreList);
        m_processMonitor->setCallback(&queueStartedProcess, this);
        // A started program is judged by the image the census would see.
        m_processMonitor->setImagePathLookup(&getProcessImagePath);
        if (!m_processMonitor->startWatching(m_threads) && !m_threads.stopSignal().requested())
            throw std::runtime_error("CreateThread failed");
    } catch (const std::exception& e) {
        // Without a watcher the census still sees every process that shows a window.
        logFailure(kWatcherNotStartedLine, e);
    }
}

void AdBlockEngine::monitorLoop()
{
    ++m_loopsStarted;
    startWatcher();
    // After the watcher's set-up, which must not meet window-system calls
    // of another thread of the library (see startWatching).
    if (m_options.wakeOnNewWindows)
        startNewWindowHook();
    while (!m_threads.stopSignal().requested()) {
        const PassClock::time_point began = PassClock::now();
        try {
            monitorPass();
        } catch (const std::exception& e) {
            // A pass that fails (out of memory) is dropped; the next one starts afresh.
            logFailure(kPassFailedLine, e);
        }
        ++m_passesRun;
        if (!pauseBetweenPasses(began))
            break;
    }
    // The hook's thread runs code of this library: it ends before the
    // monitoring thread gives up its hold on the module.
    stopNewWindowHook();
}

bool AdBlockEngine::pauseBetweenPasses(PassClock::time_point began)
{
    if (m_threads.stopSignal().requested())
        return false;
    if (!looksAtReportedWindows()) {
        m_pacer.waitForNextPass(began);
        return !m_threads.stopSignal().requested();
    }
    const PassClock::time_point ended = PassClock::now();
    while (m_pacer.waitForPassOrWork(ended, m_watch.nextDue()) == PauseEnd::Work) {
        if (m_threads.stopSignal().requested())
            return false;
        lookAtReportedWindows();
    }
    return !m_threads.stopSignal().requested();
}

void AdBlockEngine::startNewWindowHook()
{
    try {
        std::unique_ptr<NewWindowHook> hook(new NewWindowHook([this](HWND window) { onNewWindow(window); }));
        if (!hook->start())
            return; // the regular passes alone, as without the hook
        m_newWindowHook = std::move(hook);
        m_newWindowHookRunning = true;
    } catch (const std::exception&) {
        // No thread for the hook: the regular passes still find every window.
    }
}

void AdBlockEngine::onNewWindow(HWND window)
{
    // A report the watch has no room for is left to the census.
    if (m_options.passOnNewWindows)
        m_watch.report(window, PassClock::now());
    m_pacer.wake();
}

void AdBlockEngine::stopNewWindowHook()
{
    if (!m_newWindowHook)
        return;
    m_newWindowHook->stop();
    m_newWindowHook.reset();
    m_newWindowHookRunning = false;
}

bool AdBlockEngine::newWindowHookRunning() const { return m_newWindowHookRunning.load(); }

void AdBlockEngine::saveIf(bool save)
{
    if (save)
        saveRules();
}

void AdBlockEngine::insertAdData(const OrvaAdItem& item, bool save)
{
    model()->insertAdData(item.type, toLowerAscii(item.folderName), toLowerAscii(item.processName));
    saveIf(save);
}

void AdBlockEngine::removeAdData(const OrvaAdItem& item, bool save)
{
    model()->removeAdData(toLowerAscii(item.folderName), toLowerAscii(item.processName));
    saveIf(save);
}

void AdBlockEngine::clearAdData(bool save)
{
    model()->clearAdData();
    saveIf(save);
}

void AdBlockEngine::insertAdWhiteData(const std::string& name, bool save)
{
    model()->insertAdWhiteData(toLowerAscii(name));
    saveIf(save);
}

void AdBlockEngine::removeAdWhiteData(const std::string& name, bool save)
{
    model()->removeAdWhiteData(toLowerAscii(name));
    saveIf(save);
}

void AdBlockEngine::clearAdWhiteData(bool save)
{
    model()->clearAdWhiteData();
    saveIf(save);
}

void AdBlockEngine::insertClientAdData(const std::string& path, bool save)
{
    model()->insertClientAdData(toLowerAscii(path));
    saveIf(save);
}

void AdBlockEngine::removeClientAdData(const std::string& path, bool save)
{
    model()->removeClientAdData(toLowerAscii(path));
    saveIf(save);
}

void AdBlockEngine::clearClientAdData(bool save)
{
    model()->clearClientAdData();
    saveIf(save);
}

void AdBlockEngine::insertClientAdWhiteData(const std::string& path, bool save)
{
    model()->insertClientAdWhiteData(toLowerAscii(path));
    saveIf(save);
}

void AdBlockEngine::removeClientAdWhiteData(const std::string& path, bool save)
{
    model()->removeClientAdWhiteData(toLowerAscii(path));
    saveIf(save);
}

void AdBlockEngine::clearClientAdWhiteData(bool save)
{
    model()->clearClientAdWhiteData();
    saveIf(save);
}

void AdBlockEngine::setSuspectedRules(const std::vector<std::string>& rules, bool save)
{
    model()->setSuspectedRules(rules);
    saveIf(save);
}

void AdBlockEngine::saveAdData() { saveRules(); }

std::string AdBlockEngine::getAdBlockVersion() const { return model()->getAdBlockVersion(); }

void AdBlockEngine::setAdBlockVersion(const std::string& version)
{
    model()->setAdBlockVersion(version);
    saveRules();
}

std::string AdBlockEngine::getAdSuspectVersion() const { return model()->getAdSuspectVersion(); }

void AdBlockEngine::setAdSuspectVersion(const std::string& version)
{
    model()->setAdSuspectVersion(version);
    saveRules();
}

OrvaRuleLoad AdBlockEngine::getRuleLoad() const
{
    return hostRuleLoad(ruleStore().lastLoad());
}

OrvaBlockType AdBlockEngine::getBlockType() const
{
    return static_cast<OrvaBlockType>(model()->getBlockType());
}

void AdBlockEngine::setBlockType(OrvaBlockType type)
{
    model()->setBlockType(static_cast<int>(type));
    saveRules();
}

std::vector<std::string> AdBlockEngine::getClientBlackList() const { return model()->getClientBlackList(); }
std::vector<std::string> AdBlockEngine::getClientWhiteList() const { return model()->getClientWhiteList(); }
std::vector<std::string> AdBlockEngine::getSuspectedRules() const { return model()->getSuspectedList(); }
std::vector<std::string> AdBlockEngine::getAdWhiteList() const { return model()->getAdWhiteList(); }

std::vector<OrvaAdRule> AdBlockEngine::getAdData() const
{
    std::vector<OrvaAdRule> rules;
    for (const auto& entry : model()->getAdDataList()) {
        const OrvaAdItemModel& item = entry.second;
        rules.push_back(OrvaAdRule{item.m_type, item.m_folderName, item.m_processNames});
    }
    return rules;
}

void onProcessCreated(ProcessEvent event, void* context)
{
    if (!context)
        return;
    ProcessRecord record = recordOf(event);
    AdBlockEngine& engine = *static_cast<AdBlockEngine*>(context);
    if (judgeStartedProcess(record))
        blockStartedProcesses(&engine.blockGate(), std::vector<ProcessRecord>(1, record), engine.blockEventCopy());
}

void queueStartedProcess(ProcessEvent event, void* context)
{
    if (!context)
        return;
    static_cast<AdBlockEngine*>(context)->startedProcesses().add(recordOf(event));
}
