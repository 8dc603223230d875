/*
 * Keeps a mutex-guarded list of windows waiting for a closer look, and decides when each look
 * falls and what it means. A report enters a window as due at once; takeDue moves the due ones
 * out, so they can be judged without the lock, and those not ready go back through lookAgainLater
 * or lookAgainAt. nextDue says how long nothing needs doing. The time of the report travels with
 * the entry, so the waits and the giving up are both measured from it.
 */
#include "engine/NewWindowWatch.h"

#include <algorithm>

using std::chrono::milliseconds;

namespace {

const milliseconds kFirstLookAgain(20);
// Long enough for a program that creates its window and then fills it
// before showing it; longer waits are the census's.
const milliseconds kGiveUpAfter(2000);
// Reports beyond this (a program that creates windows by the thousand) are
// left to the census, so the looks cannot take the monitoring thread over.
const size_t kWatchLimit = 256;
const milliseconds kProcessPassGap(300);

} // namespace

// The switch has no default, so a compiler can warn about an enumerator added without a name; "?"
// covers values outside the enum.
const char* watchVerdictName(WatchVerdict verdict)
{
    switch (verdict) {
    case WatchVerdict::Qualifies: return "qualifies";
    case WatchVerdict::NotYet: return "not yet";
    case WatchVerdict::GaveUp: return "gave up";
    case WatchVerdict::Never: return "never";
    }
    return "?";
}

// A window that passes the screen qualifies however long it has waited; age matters only for
// states that can still change. There 1999 ms gives NotYet and 2000 ms GaveUp.
WatchVerdict judgeWatchedWindow(bool exists, CensusSkip skip, milliseconds sinceReported)
{
    if (!exists)
        return WatchVerdict::Never;
    switch (skip) {
    case CensusSkip::None:
        return WatchVerdict::Qualifies;
    case CensusSkip::Hidden:
    case CensusSkip::Minimised:
    case CensusSkip::Disabled:
    case CensusSkip::EmptyRectangle:
    case CensusSkip::TooSmall:
    case CensusSkip::TooWide:
    case CensusSkip::TooTall:
        return sinceReported >= kGiveUpAfter ? WatchVerdict::GaveUp : WatchVerdict::NotYet;
    default:
        return WatchVerdict::Never;
    }
}

// Waiting as long again as the age doubles it: looks made on time fall at 0, 20, 40, 80, 160, 320,
// 640, 1280 and 2560 ms, the last past kGiveUpAfter.
milliseconds nextLookAfter(milliseconds sinceReported)
{
    return std::max(kFirstLookAgain, sinceReported);
}

bool processPassDue(bool passedBefore, milliseconds sinceLastPass)
{
    return !passedBefore || sinceLastPass >= kProcessPassGap;
}

milliseconds processPassGap() { return kProcessPassGap; }

bool NewWindowWatch::report(HWND window, PassClock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A repeated report brings the look forward but leaves reported alone, so it does not put off
    // the giving up. It succeeds even when the watch is full.
    for (WatchedWindow& watched : m_windows) {
        if (watched.window == window) {
            watched.due = now;
            return true;
        }
    }
    if (m_windows.size() >= kWatchLimit)
        return false;
    WatchedWindow watched;
    watched.window = window;
    watched.reported = watched.due = now;
    m_windows.push_back(watched);
    return true;
}

std::vector<WatchedWindow> NewWindowWatch::takeDue(PassClock::time_point now)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<WatchedWindow> due;
    // The entries still waiting go to the front in their order, so the due ones form the tail that
    // is copied out and erased.
    auto notDue = std::stable_partition(m_windows.begin(), m_windows.end(),
                                        [now](const WatchedWindow& w) { return w.due > now; });
    due.assign(notDue, m_windows.end());
    m_windows.erase(notDue, m_windows.end());
    return due;
}

void NewWindowWatch::lookAgainLater(WatchedWindow watched, PassClock::time_point now)
{
    // The lock is left to lookAgainAt, since std::mutex cannot be locked twice by one thread.
    lookAgainAt(watched, now + nextLookAfter(std::chrono::duration_cast<milliseconds>(now - watched.reported)));
}

void NewWindowWatch::lookAgainAt(WatchedWindow watched, PassClock::time_point due)
{
    watched.due = due;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reported again meanwhile: that report stands.
    for (const WatchedWindow& w : m_windows)
        if (w.window == watched.window)
            return;
    // kWatchLimit is not applied here, so a window already accepted keeps its place even if new
    // reports filled the watch meanwhile.
    m_windows.push_back(watched);
}

PassClock::time_point NewWindowWatch::nextDue() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    PassClock::time_point next = PassClock::time_point::max();
    for (const WatchedWindow& w : m_windows)
        next = std::min(next, w.due);
    return next;
}

void NewWindowWatch::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows.clear();
}
