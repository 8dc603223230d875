// A pop-up often settles after its process's windows were tested: it slides
// or shrinks into a corner, or takes its title once loaded. The windows of
// undecided processes that were tested without a match are watched for their
// first seconds, and one whose rectangle or title changes is tested again.
#ifndef ORVA_ENGINE_WINDOWRETEST_H
#define ORVA_ENGINE_WINDOWRETEST_H

#include "engine/PassPacer.h"
#include "policy/ProcessRecord.h"

#include <windows.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// What the pop-up test of a window looks at that a window changes as it
// settles: its rectangle and its title.
struct WindowLook {
    RECT rect = {0, 0, 0, 0};
    std::string title;
};
bool operator==(const WindowLook& a, const WindowLook& b);

// How long after its hand-over a window is watched for a late change.
const std::chrono::milliseconds kRetestWatchPeriod(10000);

// Whether a watched window is tested again.
enum class RetestVerdict {
    Unchanged,  // it looks as when it was last tested
    Changed,    // moved, resized or retitled within its watch: test again
    PastWatch   // watched long enough: no more looks
};
RetestVerdict judgeWindowRetest(const WindowLook& tested, const WindowLook& now, std::chrono::milliseconds age);

// The rectangle and title as the pop-up test reads them.
WindowLook readWindowLook(HWND window);
typedef std::function<WindowLook(HWND)> WindowLookReader;

// The watched windows. Workers add the windows they tested without a match;
// the monitoring thread looks at them once a pass. Its lock is held only to
// copy or change the list, never while a window is read or tested.
class WindowRetestWatch {
public:
    // window of record's process was tested, without a match, as it looked
    // then; its watch runs from handedOver.
    void watch(HWND window, const ProcessRecord& record, const WindowLook& tested, PassClock::time_point handedOver);
    // The watched windows that the census still takes (held in current) and
    // that changed since their last test, one record per process holding
    // just those windows; each is counted as tested as it looks now. Windows
    // past their watch, or gone, are forgotten.
    WindowSnapshot takeChanged(const WindowSnapshot& current, PassClock::time_point now,
                               const WindowLookReader& read = &readWindowLook);
    // A window that was reported, or blocked, is looked at no more.
    void forget(HWND window);
    size_t size() const;
    void clear();

private:
    struct Watched {
        ProcessRecord record; // the process, without windows
        WindowLook tested;
        PassClock::time_point handedOver;
    };
    mutable std::mutex m_mutex;
    std::map<HWND, Watched> m_windows;
};

#endif
