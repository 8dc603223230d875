// The single object behind the exported interface: the previous census, the
// host's two events, the process watcher, and the path to the rule store.
#ifndef ORVA_ENGINE_ADBLOCKENGINE_H
#define ORVA_ENGINE_ADBLOCKENGINE_H

#include "engine/PassPacer.h"
#include "engine/ProcessLookupCache.h"
#include "engine/ProcessRecord.h"

#include "OrvaAdBlock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NewWindowHook;
class ProcessMonitor;

// How the monitoring loop works; both on unless a benchmark compares.
struct MonitorOptions {
    // Keep each process's image, looked up once, while it shows windows.
    bool rememberProcesses = true;
    // Run a pass early (at most once per 50 ms) when the system reports a
    // new top-level window of another process.
    bool wakeOnNewWindows = true;
};

// The processes the watcher never reports (a substring search of this text).
extern const char watcherIgnoreList[];

class AdBlockEngine
{
public:
    // Points the rule store at the rule file beside the host and loads it.
    AdBlockEngine();
    AdBlockEngine(const AdBlockEngine&) = delete;
    AdBlockEngine& operator=(const AdBlockEngine&) = delete;
    ~AdBlockEngine();

    // Before start only.
    void setMonitorOptions(const MonitorOptions& options) { m_options = options; }

    // Starts the monitoring thread once; later calls do nothing. True when
    // this call launched it.
    bool start();
    // Makes the next pass treat every qualifying window as new, also when it
    // arrives while a pass is under way.
    void blockAd();

    void regBlockEvent(const OrvaBlockEvent& event);
    void regSuspectEvent(const OrvaSuspectEvent& event);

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

    // Used by the monitoring thread and the watcher's handler.
    WindowSnapshot snapshotCopy() const;
    OrvaBlockEvent blockEventCopy() const;
    OrvaSuspectEvent suspectEventCopy() const;

    // One census, comparison and hand-over, as the monitoring thread runs it.
    void monitorPass();
    // The pass's two visits to the kept census: a copy of it to compare
    // with, and its replacement by the new census unless a blockAd came in
    // between (the token tells).
    WindowSnapshot beginPass(std::uint64_t& token) const;
    void finishPass(const WindowSnapshot& current, std::uint64_t token);
    // The monitoring thread's body: the watcher and the new-window hook,
    // then passes for ever.
    void monitorLoop();
    // Whether the new-window hook is set and its thread runs.
    bool newWindowHookRunning() const;
    // How many passes the monitoring loop has run.
    std::uint64_t passesRun() const { return m_passesRun.load(); }
    // How many monitoring loops this engine has begun (0 or 1).
    int monitorLoopsStarted() const { return m_loopsStarted.load(); }

private:
    void saveIf(bool save);
    void startNewWindowHook();

    mutable std::mutex m_mutex; // guards m_snapshot, m_blockAdRequests and both events
    WindowSnapshot m_snapshot;
    std::uint64_t m_blockAdRequests = 0;
    OrvaBlockEvent m_blockEvent;
    OrvaSuspectEvent m_suspectEvent;
    std::shared_ptr<ProcessMonitor> m_processMonitor; // monitoring thread only
    MonitorOptions m_options;
    ProcessLookupCache m_processes; // monitoring thread only
    PassPacer m_pacer;
    // Set by the monitoring thread before its first pass; its stop() ends
    // and joins the hook's thread.
    std::unique_ptr<NewWindowHook> m_newWindowHook;
    std::atomic<bool> m_newWindowHookRunning{false};
    std::atomic<std::uint64_t> m_passesRun{0};
    std::atomic<bool> m_started{false};
    std::atomic<int> m_loopsStarted{0};
};

#endif
