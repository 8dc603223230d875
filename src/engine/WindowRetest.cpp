/*
 * Watches windows that were already tested and picks out those whose rectangle or title has
 * changed since, so that they can be tested again. watch() stores a window's look and hand-over
 * time; takeChanged() compares that look with a fresh reading, for windows the given census still
 * holds, and returns the changed ones grouped by process. The watched windows are shared under a
 * mutex, which takeChanged() releases while it reads.
 */
#include "engine/WindowRetest.h"

#include "detection/PopupCheck.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <vector>

namespace {

// The windows the census holds for each process asked about, gathered once
// a pass: a program that keeps opening windows has many of them watched and
// many in its record, which one list against the other would make quadratic.
class HeldWindows
{
public:
    // Keeps a reference, so the snapshot must outlive this object.
    explicit HeldWindows(const WindowSnapshot& current) : m_current(current) {}

    bool holds(std::uint32_t pid, HWND window)
    {
        auto known = m_held.find(pid);
        if (known == m_held.end()) {
            std::unordered_set<HWND> windows;
            auto found = m_current.find(pid);
            if (found != m_current.end())
                windows.insert(found->second.m_windows.begin(), found->second.m_windows.end());
            // A process absent from the census gets an empty set, so it too is looked up there
            // only once.
            known = m_held.emplace(pid, std::move(windows)).first;
        }
        return known->second.count(window) != 0;
    }

private:
    const WindowSnapshot& m_current;
    std::map<std::uint32_t, std::unordered_set<HWND>> m_held;
};

} // namespace

bool operator==(const WindowLook& a, const WindowLook& b)
{
    return a.rect.left == b.rect.left && a.rect.top == b.rect.top && a.rect.right == b.rect.right &&
           a.rect.bottom == b.rect.bottom && a.title == b.title;
}

RetestVerdict judgeWindowRetest(const WindowLook& tested, const WindowLook& now, std::chrono::milliseconds age)
{
    if (age >= kRetestWatchPeriod)
        return RetestVerdict::PastWatch;
    return tested == now ? RetestVerdict::Unchanged : RetestVerdict::Changed;
}

WindowLook readWindowLook(HWND window)
{
    WindowLook look;
    GetWindowRect(window, &look.rect); // a window gone meanwhile leaves the empty rectangle
    look.title = readWindowTitle(window);
    return look;
}

void WindowRetestWatch::watch(HWND window, const ProcessRecord& record, const WindowLook& tested,
                              PassClock::time_point handedOver)
{
    Watched entry;
    entry.record = record;
    // takeChanged() relies on this list being empty: it adds just the changed windows to it.
    entry.record.m_windows.clear();
    entry.tested = tested;
    entry.handedOver = handedOver;
    std::lock_guard<std::mutex> lock(m_mutex);
    // A window handed over again keeps the watch of its first hand-over.
    auto found = m_windows.find(window);
    // The process id must match too: a handle value reused by another process starts a period of
    // its own. Otherwise the earlier time wins, so repeated hand-overs cannot prolong the watch.
    if (found != m_windows.end() && found->second.record.m_pid == record.m_pid)
        entry.handedOver = std::min(entry.handedOver, found->second.handedOver);
    m_windows[window] = entry;
}

WindowSnapshot WindowRetestWatch::takeChanged(const WindowSnapshot& current, PassClock::time_point now,
                                              const WindowLookReader& read)
{
    std::map<HWND, Watched> watched;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_windows.empty())
            return WindowSnapshot();
        // Working on a copy leaves watch() and forget() free to run on other threads while the
        // windows are read.
        watched = m_windows;
    }
    std::vector<HWND> over;
    std::map<HWND, WindowLook> changed;
    WindowSnapshot retests;
    HeldWindows held(current);
    for (const auto& entry : watched) {
        const HWND window = entry.first;
        const Watched& w = entry.second;
        const auto age = std::chrono::duration_cast<std::chrono::milliseconds>(now - w.handedOver);
        if (age >= kRetestWatchPeriod || !IsWindow(window)) {
            over.push_back(window);
            continue;
        }
        // Hidden, minimised or too small for now: its test waits until the
        // census takes it again.
        if (!held.holds(w.record.m_pid, window))
            continue;
        const WindowLook look = read(window);
        if (judgeWindowRetest(w.tested, look, age) != RetestVerdict::Changed)
            continue;
        changed[window] = look;
        ProcessRecord& record = retests[w.record.m_pid];
        // An empty list means that the line above has just created the record; a second changed
        // window of the same process finds one entry there and is only appended.
        if (record.m_windows.empty())
            record = w.record;
        record.m_windows.push_back(window);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    for (HWND window : over)
        m_windows.erase(window);
    for (const auto& entry : changed) {
        // Looked up again because the lock was released: a window forgotten meanwhile must not be
        // put back.
        auto found = m_windows.find(entry.first);
        // The new look becomes the one to compare with, so a title going from A to B is returned
        // once, and the next pass finds B unchanged.
        if (found != m_windows.end())
            found->second.tested = entry.second;
    }
    return retests;
}

void WindowRetestWatch::forget(HWND window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows.erase(window);
}

size_t WindowRetestWatch::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_windows.size();
}

void WindowRetestWatch::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_windows.clear();
}
