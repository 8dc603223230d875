// The single object behind the exported interface: the previous census, the
// host's two events, the process watcher, and the path to the rule store.
#ifndef ORVA_ENGINE_ADBLOCKENGINE_H
#define ORVA_ENGINE_ADBLOCKENGINE_H

#include "engine/ProcessRecord.h"
#include "util/LibraryThreads.h"

#include "OrvaAdBlock.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ProcessMonitor;

// The processes the watcher never reports (a substring search of this text).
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
    // The monitoring thread's body: the watcher, then passes until a stop.
    void monitorLoop();
    // How many monitoring loops this engine has begun (0 or 1).
    int monitorLoopsStarted() const { return m_loopsStarted.load(); }

private:
    void saveIf(bool save);
    void startWatcher();
    // The pause after a pass; false when a stop was asked for before or
    // during it.
    bool pauseBetweenPasses();

    mutable std::mutex m_mutex; // guards m_snapshot, m_blockAdRequests and both events
    WindowSnapshot m_snapshot;
    std::uint64_t m_blockAdRequests = 0;
    OrvaBlockEvent m_blockEvent;
    OrvaSuspectEvent m_suspectEvent;
    std::shared_ptr<ProcessMonitor> m_processMonitor; // monitoring thread only
    std::mutex m_lifecycleMutex; // orders start against the end of a stop
    std::atomic<bool> m_started{false};
    std::atomic<int> m_loopsStarted{0};
    // Every thread of this engine: monitoring loop, workers, watcher. Last,
    // so that its threads are gone before the members they use.
    LibraryThreads m_threads;
};

#endif
