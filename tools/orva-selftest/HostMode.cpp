#include "HostMode.h"

#include "EventRecorder.h"
#include "LibraryApi.h"
#include "LiveChecks.h"
#include "ResultsFile.h"
#include "SelftestNames.h"
#include "TokenFacts.h"

namespace {

// Long enough for a worker to finish the window at hand.
const unsigned long kStopTimeoutMs = 10000;

void append(std::vector<CheckResult>& to, const std::vector<CheckResult>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

// The rules of the self-test: its own black-listed copy, its title rule,
// black-list mode (which blocks nothing else). Saved by the mode's change.
void handOverRules(const OrvaApi& api, const LiveContext& context)
{
    api.insertClientAdData(context.blockedExe.c_str(), 0);
    const char* rules[] = {kTitleRule};
    api.setSuspectedRules(rules, 1, 0);
    api.setBlockType(ORVA_BLOCK_BLACK_LIST);
}

std::vector<CheckResult> runWithLibrary(const OrvaApi& api, LiveContext& context, EventRecorder& events)
{
    std::vector<CheckResult> checks;
    api.regBlockEvent(&EventRecorder::onBlock, &events);
    api.regSuspectEvent(&EventRecorder::onSuspect, &events);
    handOverRules(api, context);
    const unsigned long start = GetTickCount();
    if (api.start() != ORVA_OK) {
        checks.push_back(failed("monitoring", -1, "OrvaStart could not start the library's threads"));
        return checks;
    }
    append(checks, runWindowChecks(context));
    const std::vector<CheckResult> watcher = runWatcherChecks(context);
    append(checks, watcher);
    checks.push_back(checkProcessEvents(context, watcher.front()));
    checks.push_back(checkAuditMode(context));
    checks.push_back(checkSaveWhileHeld(context));
    const unsigned long stopStart = GetTickCount();
    const int stopped = api.stop(kStopTimeoutMs);
    const long stopTook = static_cast<long>(GetTickCount() - stopStart);
    checks.push_back(stopped == ORVA_OK
                         ? passed("stop", stopTook,
                                  "OrvaStop ended the library's threads after " +
                                      std::to_string((stopStart - start) / 1000) + " s of monitoring")
                         : failed("stop", stopTook, "OrvaStop: the library's threads did not end in time"));
    return checks;
}

} // namespace

int runHostMode(const std::string& resultsFile)
{
    LiveContext context;
    context.folder = ownDirectory();
    context.selfExe = ownPath();
    context.blockedExe = context.folder + "\\" + kBlockedFolder + "\\" + kBlockedProgram;
    // Before the library's threads run: under Wine, this process's first
    // call into the display driver, made while the library's census was
    // running, hung the host in the loader.
    context.monitors = readMonitors();
    EventRecorder events;
    context.events = &events;

    HostResults results;
    LoadedLibrary library;
    std::string error;
    const unsigned long loadStart = GetTickCount();
    if (!library.load(libraryBesideSelf(), error)) {
        results.checks.push_back(failed("load-library", -1, libraryBesideSelf() + ": " + error));
    } else if (library.api().init() != ORVA_OK) {
        results.checks.push_back(failed("load-library", -1, "OrvaInit failed"));
    } else {
        results.checks.push_back(passed("load-library", static_cast<long>(GetTickCount() - loadStart),
                                        "OrvaAdBlock.dll loaded and initialised by a host of its C interface"));
        context.api = &library.api();
        append(results.checks, runWithLibrary(library.api(), context, events));
    }
    // After the library's lookups: whether it could enable the privilege.
    results.debugPrivilege = debugPrivilegeState();
    if (context.api)
        results.checks.push_back(checkSharedLog(context));
    return writeHostResults(resultsFile, results) ? 0 : 3;
}
