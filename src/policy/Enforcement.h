// Carrying out a block: close requests to a process's windows, a second's
// wait, the end of the process if it still runs, the programs it started or
// other copies of it ended with it, and the host's block event.
#ifndef ORVA_POLICY_ENFORCEMENT_H
#define ORVA_POLICY_ENFORCEMENT_H

#include "policy/ProcessRecord.h"

#include "OrvaAdBlock.h"

#include <cstdint>
#include <functional>
#include <vector>

void enforceBlock(const ProcessRecord& record, const OrvaBlockEvent& blockEvent);

// Whether a program a sweep found beside its records (one that a blocked
// program started, or another copy of one) is to be blocked too; logs the
// decision and sets the record's reason.
typedef std::function<bool(ProcessRecord&)> FollowerJudge;

// Blocks several processes in one sweep: a process without windows is ended
// at once; every window is asked to close before the one wait, and the
// processes that still run after it are ended one right after another, so
// that none of them is left running to restart another. Meanwhile and after
// the ends, the programs that a process of the sweep started, and other
// copies of its program, are judged (by judge, the rules when empty) and
// ended at once when blocked, so that a relay or a pair that restarts
// itself is gone with the first. A process that another sweep is ending or
// has ended is left to it. The block event is raised once per process ended
// or closed (records first, in order, then the others as they were ended);
// a process that could not be ended is logged once with its error and is
// judged again by the next census that sees it. The reason event (if any)
// follows each block event, for the same process.
void enforceBlocks(const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent,
                   const OrvaBlockReportEvent& reasonEvent = OrvaBlockReportEvent(),
                   const FollowerJudge& judge = FollowerJudge());

// Whether a top-level window counts as shown by its process once the wait
// is over. Enforcement sits below the window census, so the engine hands
// the census's own test of a window down; until it does, any visible
// window counts. Set it before any block is carried out.
typedef bool (*ShownWindowTest)(HWND window);
void setShownWindowTest(ShownWindowTest test);

// How long a process whose windows were all destroyed on request has to end
// by itself before it is ended.
const unsigned kGraceAfterWindowsGoneMs = 500;

// What is known of a blocked process once the wait after its close requests
// (or, for one without windows, at once) is over.
struct EndFacts {
    bool hadWindows = false;  // it had windows to ask to close
    bool running = false;     // it still runs
    bool showing = false;     // it shows a window the census would take
    bool windowsLeft = false; // a window it was asked to close still exists (hidden)
    bool graceOver = false;   // the grace after its windows went is over
};

// What becomes of a blocked process.
enum class EndVerdict {
    EndAtOnce,       // no window to close: nothing else can stop it
    EndStillShowing, // it still shows a window (the one recorded or a new one)
    EndHidden,       // it hid its windows instead of closing them
    EndAfterGrace,   // its windows are gone, yet it did not end by itself
    AwaitExit,       // its windows are gone: it has the grace to end by itself
    ClosedByItself,  // it ended after its windows were asked to close
    GoneBeforeEnd    // without windows, it ended before it could be ended
};

EndVerdict decideEnd(const EndFacts& facts);

// Whether the verdict ends the process.
bool verdictEnds(EndVerdict verdict);

// How ending a process went.
enum class EndResult {
    NotTried, // the verdict does not end it
    Ended,
    WasGone,  // it had ended by itself before the end came
    Failed    // it could not be opened or ended, and still runs
};

// Whether the host hears of the block: only for a process that was ended or
// closed, never for one that still runs or that ended by itself without
// being asked.
bool reportsBlock(EndVerdict verdict, EndResult result);

// Whether ending the process failed at its last block, so that the census
// hands it over again.
bool endFailedFor(std::uint32_t pid, const std::string& path);

#endif
