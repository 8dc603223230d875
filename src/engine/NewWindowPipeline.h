// What a monitoring pass found new, handed to workers that judge it.
#ifndef ORVA_ENGINE_NEWWINDOWPIPELINE_H
#define ORVA_ENGINE_NEWWINDOWPIPELINE_H

#include "detection/PopupResult.h"
#include "engine/WindowTestSchedule.h"
#include "policy/ProcessRecord.h"

#include "OrvaAdBlock.h"

#include <cstdint>
#include <set>

class BlockGate;
class LibraryThreads;
class StopSignal;
class WindowRetestWatch;

// The entries of current whose window list is new or changed, or whose
// end failed at their last block; logs each.
WindowSnapshot findNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current);

// For each of pids, target takes the record that source holds, or loses its
// own when source holds none.
void replaceRecords(WindowSnapshot& target, const WindowSnapshot& source, const std::set<std::uint32_t>& pids);

// Starts one worker among threads for entries (if any) and returns without
// waiting. A worker that cannot be started is logged (unless a stop is under
// way); the caller goes on. The blocks go through gate (see BlockGate.h).
// The windows tested without a match join watch (if given), to be tested
// again if they change.
void dispatchNewProcesses(LibraryThreads& threads, const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                          const OrvaSuspectEvent& suspectEvent, BlockGate* gate = nullptr,
                          WindowRetestWatch* watch = nullptr);

// A worker's body: each record in ascending process id is classified and,
// when undecided, its windows are tested once a pause has passed since the
// hand-over (the same moment for every record of it: the tests that fall due
// together run in ascending process id, and the tests of the records
// classified so far go before the next classification once they are due).
// Once stop (if given) is asked for, the worker ends after the record or
// window at hand, and its pause ends at once. Blocks go through gate, or
// straight to enforcement without one.
// A window of an undecided process that matches nothing joins watch (if
// given), with the look it was tested in.
void processNewWindows(const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                       const OrvaSuspectEvent& suspectEvent, const StopSignal* stop = nullptr,
                       BlockGate* gate = nullptr, WindowRetestWatch* watch = nullptr);
// The same, handed over at handedOver, on the time of clock.
void processNewWindows(const WindowSnapshot& entries, const OrvaBlockEvent& blockEvent,
                       const OrvaSuspectEvent& suspectEvent, PassClock::time_point handedOver,
                       const WorkerClock& clock, const StopSignal* stop = nullptr, BlockGate* gate = nullptr,
                       WindowRetestWatch* watch = nullptr);

// Tests the windows of retests (watched windows that changed, see
// WindowRetestWatch) once more, at once and without classifying their
// processes again, which were undecided; a window that matches is reported
// like a new one and leaves watch.
void retestWindows(const WindowSnapshot& retests, const OrvaBlockEvent& blockEvent,
                   const OrvaSuspectEvent& suspectEvent, WindowRetestWatch& watch, const StopSignal* stop = nullptr,
                   BlockGate* gate = nullptr);
// The same on a worker among threads; returns without waiting.
void dispatchWindowRetests(LibraryThreads& threads, const WindowSnapshot& retests, const OrvaBlockEvent& blockEvent,
                           const OrvaSuspectEvent& suspectEvent, WindowRetestWatch& watch, BlockGate* gate = nullptr);

void raiseSuspectEvent(HWND window, const SuspectResult& result, const OrvaSuspectEvent& suspectEvent);

#endif
