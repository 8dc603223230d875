// The top-level windows of other processes that the new-window hook
// reported, kept until they qualify for the census and their process is
// looked at in a pass of its own. A window is mostly reported as it is
// created, before it is shown (and where the system reports no showing, as
// under Wine, that report is the only one), so one that does not qualify yet
// is looked at again, ever less often, for a short while; after that, or
// when the watch is full, the regular census is what finds it.
#ifndef ORVA_ENGINE_NEWWINDOWWATCH_H
#define ORVA_ENGINE_NEWWINDOWWATCH_H

#include "engine/PassPacer.h"
#include "engine/WindowCensus.h"

#include <windows.h>

#include <mutex>
#include <vector>

// What a look at a reported window says.
enum class WatchVerdict {
    Qualifies,  // its process is looked at now
    NotYet,     // hidden, minimised, disabled or of a size that may change: looked at again later
    GaveUp,     // reported too long ago: left to the census
    Never       // gone, or one the census always leaves out (class, the host's own, image)
};
const char* watchVerdictName(WatchVerdict verdict);

// exists: IsWindow of it; skip: screenTopLevelWindow's answer.
WatchVerdict judgeWatchedWindow(bool exists, CensusSkip skip, std::chrono::milliseconds sinceReported);

// How long after a look that found it not yet qualifying the window is
// looked at again: at least kFirstLookAgain, then as long as it has waited.
std::chrono::milliseconds nextLookAfter(std::chrono::milliseconds sinceReported);

// Whether a process may have a pass of its own now: its first at once, and
// then no sooner than the census's pause after its last, so that a program
// that opens windows by the hundred is handed over at the census's pace, not
// once per window (its windows meanwhile wait in the watch).
bool processPassDue(bool passedBefore, std::chrono::milliseconds sinceLastPass);
// How long after a process's pass of its own the next may come.
std::chrono::milliseconds processPassGap();

struct WatchedWindow {
    HWND window = nullptr;
    PassClock::time_point reported;
    PassClock::time_point due; // when it is next looked at
};

class NewWindowWatch
{
public:
    // Any thread (the hook's): window was reported at now; it is due at
    // once. A window watched already is due at once again. False when the
    // watch is full and the report was dropped.
    bool report(HWND window, PassClock::time_point now);
    // The monitoring thread: the windows due at now, taken out of the watch.
    std::vector<WatchedWindow> takeDue(PassClock::time_point now);
    // Puts a window that was taken back, due after nextLookAfter.
    void lookAgainLater(WatchedWindow watched, PassClock::time_point now);
    // ... due at a given time.
    void lookAgainAt(WatchedWindow watched, PassClock::time_point due);
    // When the next window is due; time_point::max() when none is watched.
    PassClock::time_point nextDue() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<WatchedWindow> m_windows;
};

#endif
