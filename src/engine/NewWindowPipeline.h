// What a monitoring pass found new, handed to workers that judge it.
#ifndef ORVA_ENGINE_NEWWINDOWPIPELINE_H
#define ORVA_ENGINE_NEWWINDOWPIPELINE_H

#include "detection/PopupResult.h"
#include "engine/WindowCheckSchedule.h"
#include "policy/ProcessRecord.h"

#include "OrvaAdBlock.h"

#include <cstdint>
#include <set>

class BlockGate;
class LibraryThreads;
class StopSignal;
class WindowRetestWatch;

// The entries of current that show a window their entry in previous does
// not hold, each with those new windows alone, so that a window is tested
// once while it stays in the census, not again whenever its process opens
// another; logs each. A process that only lost windows or whose windows
// changed places is not handed over; one whose end failed at its last block is
// handed over again with all its windows.
WindowSnapshot findNewProcesses(const WindowSnapshot& previous, const WindowSnapshot& current);

// For each of pids, target takes the record that source holds, or loses its
// own when source holds none.
void replaceRecords(WindowSnapshot& target, const WindowSnapshot& source, const std::set<std::uint32_t>& pids);

// For each of pids that kept holds: target's record gets the kept record's
// windows it does not hold (or the whole kept record when target holds
// none), so that windows handed over by a pass of their own during a census
// that had read their process before they showed stay known.
void addKeptWindows(WindowSnapshot& target, const WindowSnapshot& kept, const std::set<std::uint32_t>& pids);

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
// hand-over (the same moment for every record of it: the tests that fall
// due together take one window of each process in turn, in ascending
// process id, so that a program with thousands of windows holds up no
// other's pop-up; and the tests of the records classified so far go before
// the next classification once they are due). The processes to block are
// blocked in one sweep once all are classified, on a thread of its own that
// the worker waits for before it ends, so that the sweep's wait delays no
// pop-up's test. Once stop (if given) is asked for, the worker ends after
// the window at hand, and its pause ends at once. Blocks go through gate,
// or straight to enforcement without one. A window of an undecided process
// that matches nothing joins watch (if given), with the look it was tested
// in.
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
