// The monitoring loop's pause between two passes: a fixed pause after each
// pass, cut short when something says that a new window may have appeared,
// but never so short that early passes come closer together than a minimum
// gap (a burst of new windows costs a pass per gap, not a pass per window).
#ifndef ORVA_ENGINE_PASSPACER_H
#define ORVA_ENGINE_PASSPACER_H

#include <chrono>
#include <condition_variable>
#include <mutex>

typedef std::chrono::steady_clock PassClock;

// How long to wait still before the next pass: the pause after the pass's
// end when nobody woke the loop; else what remains of the gap after the
// pass's beginning (zero once it has passed).
std::chrono::milliseconds remainingPause(bool woken, std::chrono::milliseconds sincePassBegan,
                                         std::chrono::milliseconds sincePassEnded,
                                         std::chrono::milliseconds pause, std::chrono::milliseconds minimumGap);

class PassPacer
{
public:
    PassPacer(std::chrono::milliseconds pause, std::chrono::milliseconds minimumGap);
    PassPacer(const PassPacer&) = delete;
    PassPacer& operator=(const PassPacer&) = delete;

    // Any thread: the next pass should come early. Wakes that arrive during
    // a pass count for the pause after it.
    void wake();
    // The loop, after a pass that began at passBegan: returns when the next
    // pass is due. Clears the wake it answered.
    void waitForNextPass(PassClock::time_point passBegan);
    // Before the loop runs.
    void setPause(std::chrono::milliseconds pause);

private:
    std::chrono::milliseconds m_pause; // guarded by m_mutex
    const std::chrono::milliseconds m_minimumGap;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_woken = false;
};

#endif
