// Carrying out a block: close requests to a process's windows, a second's
// wait, the end of the process if it still shows a window, and the host's
// block event.
#ifndef ORVA_POLICY_ENFORCEMENT_H
#define ORVA_POLICY_ENFORCEMENT_H

#include "policy/ProcessRecord.h"

#include "OrvaAdBlock.h"

#include <cstdint>
#include <vector>

void enforceBlock(const ProcessRecord& record, const OrvaBlockEvent& blockEvent);

// Blocks several processes in one sweep: every window is asked to close
// before the one wait, and the processes that are to end are ended one right
// after another, so that none of them is left running to restart another.
// Raises the block event once per record, in order, except for a process
// that could not be ended; the reason event (if any) right after each.
void enforceBlocks(const std::vector<ProcessRecord>& records, const OrvaBlockEvent& blockEvent,
                   const OrvaBlockReportEvent& reasonEvent = OrvaBlockReportEvent());

// Whether a top-level window counts as shown by its process once the wait
// is over. Enforcement sits below the window census, so the engine hands
// the census's own test of a window down; until it does, any visible
// window counts. Set it before any block is carried out.
typedef bool (*ShownWindowTest)(HWND window);
void setShownWindowTest(ShownWindowTest test);

// What becomes of a blocked process after its windows were asked to close.
enum class BlockOutcome {
    EndedWithoutWindows, // it had no windows to close: nothing else can stop it
    EndedStillShowing,   // it still shows a window (the one recorded or a new one)
    SparedClosed,        // every window it showed closed or hid within the wait
    SparedGone           // it ended by itself within the wait
};

// The decision after the wait. stillRunning and stillShowing are looked at
// only for a process that had windows to close.
BlockOutcome judgeAfterCloseRequests(bool hadWindows, bool stillRunning, bool stillShowing);

// Whether the outcome ends the process.
bool endsProcess(BlockOutcome outcome);

// Whether the host hears of the block: not when the process was to be ended
// and still runs (it could not be opened or ended), since it is not blocked.
bool reportsBlock(BlockOutcome outcome, bool runsAfterEnd);

#endif
