// What a monitoring pass found new, handed to workers that judge it.
#ifndef ORVA_ENGINE_NEWWINDOWPIPELINE_H
#define ORVA_ENGINE_NEWWINDOWPIPELINE_H

#include "detection/PopupResult.h"
#include "policy/ProcessRecord.h"

#include "OrvaAdBlock.h"

class LibraryThreads;
class StopSignal;

// The entries of current whose window list is new or changed; logs each.
WindowSnapshot findNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current);

// Starts one worker among threads for entries (if any) and returns without
// waiting. A worker that cannot be started is logged (unless a stop is under
// way); the caller goes on.
void dispatchNewProcesses(LibraryThreads& threads, const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                          const OrvaSuspectEvent& suspectEvent);

// A worker's body: each record in ascending process id is classified and,
// when undecided, its windows are tested after a pause. Once stop (if given)
// is asked for, the worker ends after the record or window at hand, and its
// pause ends at once.
void processNewWindows(const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                       const OrvaSuspectEvent& suspectEvent, const StopSignal* stop = nullptr);

void raiseSuspectEvent(HWND window, const SuspectResult& result, const OrvaSuspectEvent& suspectEvent);

#endif
