// When a worker tests the windows of the processes it was handed: the tests
// of every undecided process fall due one fixed pause after the hand-over,
// however many processes came with it, so that pop-ups shown together are
// reported together rather than one pause after another.
#ifndef ORVA_ENGINE_WINDOWCHECKSCHEDULE_H
#define ORVA_ENGINE_WINDOWCHECKSCHEDULE_H

#include "engine/PassPacer.h"

#include <functional>

class StopSignal;

// What a worker does next.
enum class WorkerStep {
    TestDue,       // tests of an undecided process are due: they go first
    ClassifyNext,  // a process is left to classify
    WaitForDue,    // only tests are left, and they are not yet due
    Done
};

WorkerStep nextWorkerStep(bool processesLeft, bool testsPending, bool testsDue);

// The worker's time: what time it is, and a wait until a given time that
// answers false when a stop came first.
struct WorkerClock {
    std::function<PassClock::time_point()> now;
    std::function<bool(PassClock::time_point)> waitUntil;
};

// The steady clock; its wait ends at once when stop (if given) is asked for.
WorkerClock steadyWorkerClock(const StopSignal* stop);

#endif
