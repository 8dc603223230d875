// The exported interface. Every operation but init forwards to the engine
// and does nothing until init has built it; nothing is thrown to the host.
#include "OrvaAdBlock.h"

#include "engine/AdBlockEngine.h"
#include "engine/EngineInstance.h"
#include "engine/ModuleInfo.h"
#include "logging/LogFacade.h"
#include "logging/LogWriter.h"

#include "OrvaVersion.h"

namespace {

// Runs fn before returning, so the callers' lambdas may capture their parameters by reference. A
// call made before init is dropped, not queued: the host has to repeat it once an engine exists.
// The pointer is read anew on each call and held without ownership, so the engine must stay alive
// until fn returns.
template <class Fn>
void withEngine(Fn fn)
{
    AdBlockEngine* engine = currentEngine();
    if (!engine)
        return;
    try {
        fn(*engine);
    } catch (...) {
        // Failures are absorbed: the host sees no error from any operation.
    }
}

// For operations with an answer: none is returned both when there is no engine and when fn throws,
// so the caller cannot tell the two apart. Result is deduced from none, so the fallback fixes the
// return type: std::string() works where "" would make Result a const char pointer and fail to
// compile.
template <class Result, class Fn>
Result fromEngine(Result none, Fn fn)
{
    AdBlockEngine* engine = currentEngine();
    if (!engine)
        return none;
    try {
        return fn(*engine);
    } catch (...) {
        return none;
    }
}

} // namespace

void OrvaAdBlock::init()
{
    // Logging is set up ahead of the engine, so that anything the engine's constructor logs
    // already meets these sinks, this tag and this threshold.
    try {
        const std::string directory = moduleDirectory();
        setupFileLogger(logFilePath(directory, moduleBaseName()));
        setWideSink(&wideLogSink);
        setNarrowSink(&narrowLogSink);
        setLogTag("OrvaAdBlock<<<<");
        setLogThreshold(LOG_LEVEL_INF);
        // The constructor finishes before installEngine is called, so an engine whose constructor
        // throws is never installed, and new releases its memory. After the hand-over nothing here
        // deletes the pointer.
        installEngine(new AdBlockEngine());
    } catch (...) {
        // An engine that could not be built leaves the library as it was.
    }
}

// init makes no call to start, and a start that comes before init is not remembered, so the host
// calls init first and then start.
void OrvaAdBlock::start() { withEngine([](AdBlockEngine& e) { e.start(); }); }

// The timeout reaches the engine unchanged: on Windows DWORD is itself an unsigned long, so the
// cast loses nothing.
bool OrvaAdBlock::stop(unsigned long timeoutMs)
{
    // Before init nothing runs, so nothing is left to end.
    return fromEngine(true, [&](AdBlockEngine& e) { return e.stop(static_cast<DWORD>(timeoutMs)); });
}
void OrvaAdBlock::blockAd() { withEngine([](AdBlockEngine& e) { e.blockAd(); }); }

// A handler registered before init is lost, as there is no engine to hold it; this goes for the
// suspect, block reason and audit handlers too.
void OrvaAdBlock::regBlockEvent(const OrvaBlockEvent& event)
{
    withEngine([&](AdBlockEngine& e) { e.regBlockEvent(event); });
}

void OrvaAdBlock::regSuspectEvent(const OrvaSuspectEvent& event)
{
    withEngine([&](AdBlockEngine& e) { e.regSuspectEvent(event); });
}

// save goes on to the engine as given. An exception from the change is swallowed, so a host that
// must know the outcome has to read the data back, for instance with getAdData.
void OrvaAdBlock::insertAdData(const OrvaAdItem& item, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.insertAdData(item, save); });
}

void OrvaAdBlock::removeAdData(const OrvaAdItem& item, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.removeAdData(item, save); });
}

void OrvaAdBlock::clearAdData(bool save) { withEngine([&](AdBlockEngine& e) { e.clearAdData(save); }); }

// The text is passed on as it came: this layer does no trimming, case folding or check for an
// empty string, here or in the other insert and remove calls.
void OrvaAdBlock::insertAdWhiteData(const std::string& processName, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.insertAdWhiteData(processName, save); });
}

void OrvaAdBlock::removeAdWhiteData(const std::string& processName, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.removeAdWhiteData(processName, save); });
}

void OrvaAdBlock::clearAdWhiteData(bool save) { withEngine([&](AdBlockEngine& e) { e.clearAdWhiteData(save); }); }

void OrvaAdBlock::insertClientAdData(const std::string& imagePath, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.insertClientAdData(imagePath, save); });
}

void OrvaAdBlock::removeClientAdData(const std::string& imagePath, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.removeClientAdData(imagePath, save); });
}

void OrvaAdBlock::clearClientAdData(bool save) { withEngine([&](AdBlockEngine& e) { e.clearClientAdData(save); }); }

void OrvaAdBlock::insertClientAdWhiteData(const std::string& imagePath, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.insertClientAdWhiteData(imagePath, save); });
}

void OrvaAdBlock::removeClientAdWhiteData(const std::string& imagePath, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.removeClientAdWhiteData(imagePath, save); });
}

void OrvaAdBlock::clearClientAdWhiteData(bool save)
{
    withEngine([&](AdBlockEngine& e) { e.clearClientAdWhiteData(save); });
}

void OrvaAdBlock::setSuspectedRules(const std::vector<std::string>& rules, bool save)
{
    withEngine([&](AdBlockEngine& e) { e.setSuspectedRules(rules, save); });
}

void OrvaAdBlock::saveAdData() { withEngine([](AdBlockEngine& e) { e.saveAdData(); }); }

std::string OrvaAdBlock::getAdBlockVersion()
{
    return fromEngine(std::string(), [](AdBlockEngine& e) { return e.getAdBlockVersion(); });
}

void OrvaAdBlock::setAdBlockVersion(const std::string& version)
{
    withEngine([&](AdBlockEngine& e) { e.setAdBlockVersion(version); });
}

std::string OrvaAdBlock::getAdSuspectVersion()
{
    return fromEngine(std::string(), [](AdBlockEngine& e) { return e.getAdSuspectVersion(); });
}

void OrvaAdBlock::setAdSuspectVersion(const std::string& version)
{
    withEngine([&](AdBlockEngine& e) { e.setAdSuspectVersion(version); });
}

OrvaBlockType OrvaAdBlock::getBlockType()
{
    // The cast gives Result the enum type; a plain 0 would make it int, which does not convert
    // back to OrvaBlockType by itself.
    return fromEngine(static_cast<OrvaBlockType>(0), [](AdBlockEngine& e) { return e.getBlockType(); });
}

void OrvaAdBlock::setBlockType(OrvaBlockType type)
{
    withEngine([&](AdBlockEngine& e) { e.setBlockType(type); });
}

// The list comes back by value, so the host may keep or change it without touching the engine's
// own. An empty one can mean an empty list, no engine yet or a failed read; the other list getters
// answer the same way.
std::vector<std::string> OrvaAdBlock::getClientBlackList()
{
    return fromEngine(std::vector<std::string>(), [](AdBlockEngine& e) { return e.getClientBlackList(); });
}

std::vector<std::string> OrvaAdBlock::getClientWhiteList()
{
    return fromEngine(std::vector<std::string>(), [](AdBlockEngine& e) { return e.getClientWhiteList(); });
}

std::vector<std::string> OrvaAdBlock::getSuspectedRules()
{
    return fromEngine(std::vector<std::string>(), [](AdBlockEngine& e) { return e.getSuspectedRules(); });
}

std::vector<std::string> OrvaAdBlock::getAdWhiteList()
{
    return fromEngine(std::vector<std::string>(), [](AdBlockEngine& e) { return e.getAdWhiteList(); });
}

std::vector<OrvaAdRule> OrvaAdBlock::getAdData()
{
    return fromEngine(std::vector<OrvaAdRule>(), [](AdBlockEngine& e) { return e.getAdData(); });
}

// Without an engine the host gets a value-initialised OrvaRuleLoad, which says nothing about any
// rules.
OrvaRuleLoad OrvaAdBlock::getRuleLoad()
{
    return fromEngine(OrvaRuleLoad(), [](AdBlockEngine& e) { return e.getRuleLoad(); });
}

std::string OrvaAdBlock::getLibraryVersion()
{
    // Needs no engine, so it answers before init as well. Building the string may allocate and
    // throw, which the handler turns into an empty version.
    try {
        return ORVA_VERSION_TEXT;
    } catch (...) {
        return std::string();
    }
}

// Audit mode and the reason for each block.
void OrvaAdBlock::regBlockReasonEvent(const OrvaBlockReportEvent& event)
{
    withEngine([&](AdBlockEngine& e) { e.regBlockReasonEvent(event); });
}

void OrvaAdBlock::regAuditEvent(const OrvaBlockReportEvent& event)
{
    withEngine([&](AdBlockEngine& e) { e.regAuditEvent(event); });
}

void OrvaAdBlock::setAuditMode(bool on)
{
    withEngine([&](AdBlockEngine& e) { e.setAuditMode(on); });
}

// A true can come only from the engine and so confirms that audit mode is on; false may also mean
// that there is no engine or that the call threw. As setAuditMode reports no failure, this is the
// way to check it.
bool OrvaAdBlock::getAuditMode()
{
    return fromEngine(false, [](AdBlockEngine& e) { return e.auditMode(); });
}
// End of audit mode and the reason for each block.
