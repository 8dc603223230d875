// The process watcher's checks: programs without windows, which only the
// watcher sees, and the watcher's note in the log about how it watches.
#include "LiveChecks.h"
#include "WorkFolder.h"

#include "FixtureVerdicts.h"
#include "LibraryLog.h"
#include "Processes.h"
#include "SelftestNames.h"

#include <cstdio>

namespace {

// The watcher reports a program within a second where it compares process
// lists; enforcement then ends a windowless one at once.
const unsigned long kWatcherDeadlineMs = 10000;
// After the windowless program ended, how much longer the quoting one is
// watched: two more of the watcher's comparisons.
const unsigned long kQuoterGraceMs = 2000;
// How long after a program's end its block event may come.
const unsigned long kBlockEventAfterEndMs = 3000;

std::string hexCode(long code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

} // namespace

std::vector<CheckResult> runWatcherChecks(const LiveContext& context)
{
    const char windowless[] = "blacklisted-windowless";
    const char quoting[] = "quoted-path-not-ended";
    // The quoting program starts first: once the watcher has ended the
    // windowless one, it has looked at the quoting one too.
    SelftestChild quoter;
    unsigned long quoterError = 0;
    // Its own name unquoted, so that the first quoted text of its command
    // line is the black-listed path.
    const std::string quoterLine =
        std::string("orva-selftest ") + kChildArgument + " " + kModeIdle + " \"" + context.blockedExe + "\"";
    quoter.start(context.selfExe, quoterLine, false, quoterError);

    SelftestChild blocked;
    unsigned long blockedError = 0;
    blocked.start(context.blockedExe, commandLineOf(context.blockedExe, {kChildArgument, kModeIdle}), false,
                  blockedError);

    std::vector<CheckResult> results;
    if (!blocked.started()) {
        results.push_back(couldNotStartInWorkFolder(windowless, "the black-listed program", context.folder, blockedError));
    } else {
        const bool ended = blocked.waitEnded(kWatcherDeadlineMs);
        const unsigned long endedTick = GetTickCount();
        // The block event is raised once the program has been ended.
        ProgramFate fate = judgeProgramFate(context.events->eventsOf(blocked.pid()), ended);
        if (fate == ProgramFate::EndedWithoutBlock)
            waitUntil(kBlockEventAfterEndMs, [&] {
                fate = judgeProgramFate(context.events->eventsOf(blocked.pid()), ended);
                return fate == ProgramFate::Blocked;
            });
        const long took = static_cast<long>(endedTick - blocked.startTick());
        const std::string running =
            "still running " + std::to_string(kWatcherDeadlineMs / 1000) + " s after it started";
        switch (fate) {
        case ProgramFate::Blocked:
            results.push_back(passed(windowless, took, "ended by the watcher, with a block event, after it started"));
            break;
        case ProgramFate::EndedWithoutBlock:
            results.push_back(failed(windowless, took, "ended, but without a block event"));
            break;
        case ProgramFate::BlockedButRunning:
            results.push_back(failed(windowless, -1, running + " (a block event came)"));
            break;
        case ProgramFate::Running: results.push_back(failed(windowless, -1, running)); break;
        }
    }

    if (!quoter.started()) {
        results.push_back(couldNotStartInWorkFolder(quoting, "the quoting program", context.folder, quoterError));
    } else if (results[0].outcome != CheckOutcome::Pass) {
        // Without the watcher's end of the other program nothing shows that
        // it has looked at this one.
        results.push_back(unavailable(quoting, -1,
                                      "the watcher did not end the windowless program, so it may not have judged "
                                      "this one"));
    } else {
        const bool ended = quoter.waitEnded(kQuoterGraceMs);
        const long watched = static_cast<long>(GetTickCount() - quoter.startTick());
        if (judgeProgramFate(context.events->eventsOf(quoter.pid()), ended) == ProgramFate::Running)
            results.push_back(passed(quoting, watched,
                                     "still running, judged by its own path and not by the black-listed path its "
                                     "command line quotes"));
        else
            results.push_back(failed(quoting, watched,
                                     std::string(ended ? "ended" : "blocked") +
                                         ": the black-listed path its command line quotes was taken for its own"));
    }
    quoter.end();
    blocked.end();
    return results;
}

CheckResult checkProcessEvents(const LiveContext& context, const CheckResult& windowless)
{
    const char name[] = "wmi-process-events";
    const std::string log = readWholeFile(libraryLogFile(context));
    if (log.empty())
        return failed(name, -1, "the library's log " + libraryLogFile(context) + " could not be read");
    long code = 0;
    if (!findSnapshotFallbackNote(log, code)) {
        // No note is no proof: a watcher that never got going leaves none
        // either. The windowless program's end shows that it watches.
        if (windowless.outcome != CheckOutcome::Pass)
            return failed(name, -1, "the watcher left no note that it compares process lists, yet it ended no "
                                    "windowless program: it may not watch at all");
        return passed(name, -1, "the subscription to WMI's process-creation events stands: started programs are "
                                "reported as they start");
    }
    return unavailable(name, -1,
                       "WMI's process-creation subscription failed (error " + hexCode(code) +
                           "); fallback in use: the library compares the process list once a second");
}
