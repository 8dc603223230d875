#include "engine/AdBlockEngine.h"

#include "engine/ModuleInfo.h"
#include "engine/NewWindowPipeline.h"
#include "engine/WindowCensus.h"
#include "logging/LogFacade.h"
#include "policy/ProcessMonitor.h"
#include "store/OrvaAdDataUtil.h"
#include "util/TextUtil.h"

#include <boost/format.hpp>
#include <boost/thread/thread.hpp>

#include <windows.h>

const char watcherIgnoreList[] =
    "cl.exe,cmd.exe,cscript.exe,conhost.exe,dllhost.exe,explorer.exe,findstr.exe,"
    "prcsinfo.exe,searchfilterhost.exe,sgtool.exe,svchost.exe,taskhost.exe,"
    "taskkill.exe,tasklist.exe,taskmgr.exe,wmiapsrv.exe,wmic.exe,wmiprvse.exe";

namespace {

const DWORD kPassPauseMs = 300;

typedef std::lock_guard<std::mutex> Lock;

std::shared_ptr<OrvaAdDataModel> model() { return ruleStore().getModel(); }

} // namespace

AdBlockEngine::AdBlockEngine()
{
    OrvaAdDataUtil& store = ruleStore();
    store.setDataFile(ruleFilePath(moduleDirectory()));
    store.load();
}

void AdBlockEngine::start()
{
    // One loop and one watcher per engine: a second start must not replace
    // the watcher of a loop that already runs.
    bool expected = false;
    if (!m_started.compare_exchange_strong(expected, true))
        return;
    try {
        boost::thread(&AdBlockEngine::monitorLoop, this).detach();
    } catch (const std::exception& e) {
        m_started.store(false);
        writeLog(LOG_LEVEL_ERR, std::string("monitoring thread not started: ") + e.what(), "");
    }
}

void AdBlockEngine::blockAd()
{
    Lock lock(m_mutex);
    m_snapshot.clear();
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

WindowSnapshot AdBlockEngine::snapshotCopy() const
{
    Lock lock(m_mutex);
    return m_snapshot;
}

void AdBlockEngine::replaceSnapshot(const WindowSnapshot& snapshot)
{
    Lock lock(m_mutex);
    m_snapshot = snapshot;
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

void AdBlockEngine::monitorPass()
{
    const WindowSnapshot current = takeWindowSnapshot();
    const WindowSnapshot news = findNewProcesses(snapshotCopy(), current);
    if (!news.empty())
        dispatchNewProcesses(news, blockEventCopy(), suspectEventCopy());
    replaceSnapshot(current);
}

void AdBlockEngine::monitorLoop()
{
    ++m_loopsStarted;
    try {
        m_processMonitor = std::make_shared<ProcessMonitor>(watcherIgnoreList);
        m_processMonitor->setCallback(&onProcessCreated, this);
        m_processMonitor->startWatching();
    } catch (const std::exception& e) {
        // Without a watcher the census still sees every process that shows a window.
        writeLog(LOG_LEVEL_ERR, std::string("process watcher not started: ") + e.what(), "");
    }
    for (;;) {
        try {
            monitorPass();
        } catch (const std::exception& e) {
            // A pass that fails (out of memory) is dropped; the next one starts afresh.
            writeLog(LOG_LEVEL_ERR, std::string("monitoring pass failed: ") + e.what(), "");
        }
        Sleep(kPassPauseMs);
    }
}

void AdBlockEngine::saveIf(bool save)
{
    if (save)
        ruleStore().save();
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

void AdBlockEngine::saveAdData() { ruleStore().save(); }

std::string AdBlockEngine::getAdBlockVersion() const { return model()->getAdBlockVersion(); }

void AdBlockEngine::setAdBlockVersion(const std::string& version)
{
    model()->setAdBlockVersion(version);
    ruleStore().save();
}

std::string AdBlockEngine::getAdSuspectVersion() const { return model()->getAdSuspectVersion(); }

void AdBlockEngine::setAdSuspectVersion(const std::string& version)
{
    model()->setAdSuspectVersion(version);
    ruleStore().save();
}

OrvaBlockType AdBlockEngine::getBlockType() const
{
    return static_cast<OrvaBlockType>(model()->getBlockType());
}

void AdBlockEngine::setBlockType(OrvaBlockType type)
{
    model()->setBlockType(static_cast<int>(type));
    ruleStore().save();
}

std::vector<std::string> AdBlockEngine::getClientBlackList() const { return model()->getClientBlackList(); }
std::vector<std::string> AdBlockEngine::getClientWhiteList() const { return model()->getClientWhiteList(); }
