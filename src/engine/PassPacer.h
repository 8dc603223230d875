// The monitoring loop's pause between two passes: a fixed pause after each
// pass. Where new windows are looked at between the passes, a wake ends the
// wait for that work and the pause goes on afterwards; otherwise a wake cuts
// the pause short, but never so short that early passes come closer together
// than a minimum gap (a burst of new windows costs a pass per gap, not a pass
// per window).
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

// Why a wait between passes ends, where new windows are looked at between
// the passes rather than bringing the next pass forward.
enum class PauseEnd {
    None,    // wait on
    PassDue, // the whole pause after the pass has passed (it goes first: a
             // flood of reports cannot hold the census off)
    Work     // woken, or the reported windows' next look is due
};
PauseEnd pauseEnd(bool woken, PassClock::time_point now, PassClock::time_point passDue,
                  PassClock::time_point workDue);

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
    // The loop, after a pass that ended at passEnded, where a wake does not
    // shorten the pause: returns PassDue or Work (see pauseEnd). Clears the
    // wake it answered.
    PauseEnd waitForPassOrWork(PassClock::time_point passEnded, PassClock::time_point workDue);
    // Before the loop starts only.
    void setPause(std::chrono::milliseconds pause) { m_pause = pause; }

private:
    std::chrono::milliseconds m_pause;
    const std::chrono::milliseconds m_minimumGap;
    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    bool m_woken = false;
};

#endif
