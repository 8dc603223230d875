/*
 * Chooses a worker's next step and supplies the steady clock it waits by: due tests come before
 * classifying, and waiting comes only when nothing is left to classify.
 */
#include "engine/WindowCheckSchedule.h"

#include "util/StopSignal.h"

#include <windows.h>

WorkerStep nextWorkerStep(bool processesLeft, bool testsPending, bool testsDue)
{
    if (testsPending && testsDue)
        return WorkerStep::TestDue;
    if (processesLeft)
        return WorkerStep::ClassifyNext;
    return testsPending ? WorkerStep::WaitForDue : WorkerStep::Done;
}

WorkerClock steadyWorkerClock(const StopSignal* stop)
{
    // The wait keeps only the pointer, so stop must outlive every copy of this clock.
    WorkerClock clock;
    clock.now = [] { return PassClock::now(); };
    clock.waitUntil = [stop](PassClock::time_point due) {
        const PassClock::time_point now = PassClock::now();
        if (due <= now)
            return !(stop && stop->requested());
        // Rounded up: a wait that ends early would leave the tests not yet due.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(due - now) +
                          std::chrono::milliseconds(1);
        // With 2.4 ms left, the cast gives 2 and the added one makes 3.
        const DWORD ms = static_cast<DWORD>(left.count());
        if (!stop) {
            Sleep(ms);
            return true;
        }
        return !stop->waitFor(ms);
    };
    return clock;
}
