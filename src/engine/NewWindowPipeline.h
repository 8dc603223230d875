// What a monitoring pass found new, handed to workers that judge it, and the
// handler of the process-creation watcher.
#ifndef ORVA_ENGINE_NEWWINDOWPIPELINE_H
#define ORVA_ENGINE_NEWWINDOWPIPELINE_H

#include "engine/ProcessRecord.h"
#include "policy/ProcessEvent.h"

#include "OrvaAdBlock.h"

// The entries of current whose window list is new or changed; logs each.
WindowSnapshot findNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current);

// Starts one worker for entries (if any) and returns without waiting.
void dispatchNewProcesses(const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                          const OrvaSuspectEvent& suspectEvent);

// The watcher's handler; context is the engine.
void onProcessCreated(ProcessEvent event, void* context);

#endif
